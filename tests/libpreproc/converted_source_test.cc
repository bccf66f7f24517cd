// Reading whole converted sources, directly and through wox-probe's
// preprocessor subcommands.

#include "diagnostics/file-cache.h"
#include "libpreproc/include/preproc.h"

#include "fresh-line-table.h"

#include "../portability/fifo-feeder.h"
#include "../portability/scratch-directory.h"
#include "../probe/probe-run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// wox-probe with WORDS, its output kept in a scratch directory of its own.
probe_run::run_result probe(const std::vector<std::string> &words) {
  scratch_directory dir;
  return probe_run::run_probe(dir, words);
}

std::string read_as(const std::string &path, const char *charset, std::size_t *skipped) {
  cpp_converted_source cs = cpp_read_converted_source(path.c_str(), charset);
  if (!cs.data) {
    EXPECT_EQ(cs.to_free, nullptr);
    EXPECT_EQ(cs.len, 0u);
    return "<none>";
  }
  *skipped = std::size_t(cs.data - cs.to_free);
  // One byte past the text must be readable. It is a newline, or a carriage return when the text
  // itself ends in one. Testing len first keeps an empty text from looking at the byte before
  // data.
  EXPECT_EQ(cs.data[cs.len], cs.len && cs.data[cs.len - 1] == '\r' ? '\r' : '\n');
  std::string text(cs.data, cs.len);
  free(cs.to_free);
  return text;
}

TEST(converted_source, ReadsAndConverts) {
  scratch_directory dir;
  std::size_t skipped = 99;
  EXPECT_EQ(read_as(dir.write("a.c", "\xef\xbb\xbfint;\n"), "UTF-8", &skipped), "int;\n");
  EXPECT_EQ(skipped, 3u);
  EXPECT_EQ(read_as(dir.write("b.c", "caf\xe9\n"), "ISO-8859-1", &skipped), "caf\xc3\xa9\n");
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(read_as(dir.write("c.c", std::string("\xff\xfex\0\n\0", 6)), "UTF-16LE", &skipped),
            "x\n");
  // Counted after conversion: the two-byte mark ff fe has become the three bytes ef bb bf.
  EXPECT_EQ(skipped, 3u);
  EXPECT_EQ(read_as(dir.write("empty.c", ""), "UTF-8", &skipped), "");
  // The same long text is read once through a conversion and once as UTF-8, so both ways must
  // deliver it whole.
  std::string big(100000, 'q');
  EXPECT_EQ(read_as(dir.write("big.c", big), "ISO-8859-1", &skipped), big);
  EXPECT_EQ(read_as(dir.write("big2.c", big), "UTF-8", &skipped), big);
}

// Only regular files are read, for the file cache that quotes them: a FIFO
// is not opened (which would wait for a writer, or take a waiting one's
// data), and a device, which may never end, not read.
TEST(converted_source, OnlyRegularFilesAreRead) {
  scratch_directory dir;
  fifo_feeder fifo(dir / "fifo", std::string(20000, 'z'));
  std::size_t skipped = 99;
  EXPECT_EQ(read_as(dir / "fifo", "UTF-8", &skipped), "<none>");
  EXPECT_EQ(read_as("/dev/zero", "UTF-8", &skipped), "<none>");
  // This device would end at once, yet it is refused too, unlike an empty regular file, which
  // reads as an empty text.
  EXPECT_EQ(read_as("/dev/null", "ISO-8859-1", &skipped), "<none>");
  // Checked after the attempts, this shows that the waiting data was not consumed.
  EXPECT_EQ(fifo.reads(), 0);
}

TEST(converted_source, FailuresGiveNothing) {
  scratch_directory dir;
  std::size_t skipped;
  EXPECT_EQ(read_as(dir / "missing.c", "UTF-8", &skipped), "<none>");
  EXPECT_EQ(read_as(dir.write("odd.c", "abc"), "UTF-16LE", &skipped), "<none>");
  EXPECT_EQ(read_as(dir.path().string(), "UTF-8", &skipped), "<none>");
  // A set the platform does not know leaves the bytes as they are.
  EXPECT_EQ(read_as(dir.write("a.c", "x\n"), "NO-SUCH-CHARSET", &skipped), "x\n");
}

TEST(converted_source, ReadersInstallItIntoTheFileCache) {
  // The hook is cleared first, so the check can't pass on a reader left by an earlier test.
  file_cache::set_converted_source_reader(nullptr);
  cpp_install_converted_source_reader();
  EXPECT_EQ(file_cache::converted_source_reader(), cpp_read_converted_source);
  // Cleared again to show that creating a preprocessor reader installs the hook by itself, and
  // that deleting that reader leaves it in place.
  file_cache::set_converted_source_reader(nullptr);
  fresh_line_table table;
  cpp_delete_reader(cpp_new_reader(lang_zebc17, nullptr, table.get(), nullptr));
  EXPECT_EQ(file_cache::converted_source_reader(), cpp_read_converted_source);
}

TEST(preproc_probe, Source) {
  scratch_directory dir;
  struct source_case {
    std::string bytes;
    const char *charset;
    const char *out;
    int status;
  };
  // In the first case the three-byte mark is skipped, three bytes remain, and the byte after them
  // repeats the final 0d. The empty file still has a 0a after its end. In the third, the two input
  // bytes e9 0a become three, c3 a9 0a.
  const source_case cases[] = {
      {"\xef\xbb\xbf"
       "ab\r",
       nullptr, "skip 3\nlength 3\ntext 61 62 0d\nend 0d\n", 0},
      {"", nullptr, "skip 0\nlength 0\ntext\nend 0a\n", 0},
      {"\xe9\n", "ISO-8859-1", "skip 0\nlength 3\ntext c3 a9 0a\nend 0a\n", 0},
      {"abc", "UTF-16LE", "unreadable\n", 1},
  };
  // Numbers the files, so each case reads one of its own.
  int n = 0;
  for (const source_case &c : cases) {
    const std::string path = dir.write("f" + std::to_string(n++), c.bytes);
    std::vector<std::string> args = {"pp-source", path};
    // A null charset leaves the word off the command line, which exercises the subcommand's
    // default.
    if (c.charset)
      args.push_back(c.charset);
    probe_run::run_result r = probe(args);
    EXPECT_EQ(r.out, c.out) << path;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(probe({"pp-source", dir / "missing"}).out, "unreadable\n");
  // Leaving out the path is a usage error with status 2, distinct from status 1 for a file that
  // can't be read.
  EXPECT_EQ(probe({"pp-source"}).status, 2);
}

TEST(preproc_probe, Convert) {
  // The arguments are the source charset, the target charset and the input bytes in hex.
  struct convert_case {
    std::vector<std::string> args;
    const char *out;
  };
  // The first output line names the kind of conversion chosen, the second gives its result. The
  // bytes f0 9f 98 82 are U+1F602, hence the surrogate pair d83d de02 in UTF-16. An overlong form
  // (c0 80) or an encoded surrogate (ed a0 80) is EILSEQ, while a sequence cut short (e6 96) is
  // EINVAL. The identity conversion does not check its input, so ff passes through, and an unknown
  // charset falls back to it.
  const convert_case cases[] = {
      {{"UTF-8", "UTF-16BE", "f0 9f 98 82"}, "builtin\nok d8 3d de 02\n"},
      {{"UTF-8", "utf-32le", "f09f9882"}, "builtin\nok 02 f6 01 00\n"},
      {{"UTF-8", "UTF-16LE", "c0 80"}, "builtin\nerror EILSEQ\n"},
      {{"UTF-8", "UTF-16LE", "ed a0 80"}, "builtin\nerror EILSEQ\n"},
      {{"UTF-8", "UTF-32BE", "e6 96"}, "builtin\nerror EINVAL\n"},
      {{"utf-8", "UTF-8", "ff"}, "identity\nok ff\n"},
      {{"UTF-8", "NO-SUCH-CHARSET", "41"}, "identity\nok 41\n"},
      {{"UTF-8", "IBM1047", "30 39"}, "iconv\nok f0 f9\n"},
      {{"UTF-8", "ISO-8859-1", "e2 82 ac"}, "iconv\nerror EILSEQ\n"},
      {{"UTF-8", "UTF-16BE", ""}, "builtin\nok\n"},
  };
  for (const convert_case &c : cases) {
    std::vector<std::string> args = {"pp-convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    probe_run::run_result r = probe(args);
    EXPECT_EQ(r.out, c.out) << c.args[2];
    // A failed conversion is a result to print, not a failure of the command, so the status is 0
    // for the error rows as well.
    EXPECT_EQ(r.status, 0);
  }
  // A single hex digit does not make a byte, so the arguments are rejected.
  EXPECT_EQ(probe({"pp-convert", "UTF-8", "UTF-16BE", "4"}).status, 2);
}

TEST(preproc_probe, Hash) {
  EXPECT_EQ(probe({"pp-hash", ""}).out, "0x00000000\n");
  EXPECT_EQ(probe({"pp-hash", "define"}).out, "0xdb3a9f1d\n");
}

// Every field after post-options for the default language.
const char default_options[] =
    "language=3\ncplusplus=0\nobjective_c=0\ndrop_comments=1\ndrop_comments_in_macros=1\n"
    "trigraphs=0\ndigraphs=1\np_exponent_numbers=1\nchar16_char32_literals=1\n"
    "u8_char_constants=0\nraw_strings=1\ntrace_include_names=0\nwarn_deprecated=1\n"
    "warn_comments=0\nwarn_unreproducible_macros=0\nwarn_trigraphs=1\nwarn_multichar=1\n"
    "warn_traditional=0\nwarn_long_long=0\nwarn_else_endif_tokens=1\n"
    "warn_sign_change_in_if=0\nwarn_variadic_macros=1\ndefining_builtin=0\n"
    "warn_builtin_macro_redefined=1\nfallthrough_comment_level=0\nwarn_header_guard=0\n"
    "remap_file_names=0\ndollars_in_identifiers=1\nextended_identifiers=1\n"
    "warn_first_dollar=1\nwarn_undefined_in_if=0\nwarn_defined_in_expansion=0\n"
    "warn_unused_macros=0\nc99=1\nstrict_iso=0\npedantic=0\npreprocessed=0\n"
    "track_macro_expansion=2\noperator_names=1\nwarn_operator_name_identifiers=0\n"
    "traditional=0\nuser_defined_literals=0\nwarn_literal_suffix=1\n"
    "extension_number_suffixes=1\nc11_identifier_chars=1\nxid_identifier_chars=0\n"
    "binary_constants=0\nimaginary_constants=0\ndigit_separators=0\n"
    "decimal_float_constants=0\nva_opt=1\nscope_operator=1\nelifdef=0\nwarning_directive=0\n"
    "module_control_lines=0\nsize_t_constants=0\ndelimited_escapes=0\n"
    "named_universal_escapes=0\nextended_basic_chars=0\noctal_0o_prefix=0\n"
    "true_false_in_if=0\nembed=0\nexec_charset=UTF-8\nwide_exec_charset=(null)\n"
    "input_charset=UTF-8\nwarn_normalize=1\nwarn_invalid_pch=0\nc90_c99_compat=-1\n"
    "c11_c23_compat=-1\nc23_c2y_compat=-1\ncxx11_compat=0\nbidi_checks=1\ninvalid_utf8=0\n"
    "warn_keyword_macros=0\nleading_whitespace_check=0\ntrailing_whitespace_check=0\n"
    "tab_stop=8\ndeps.style=0\ndeps.format=0\ndeps.add_missing_headers=0\n"
    "deps.phony_rules=0\ndeps.modules=0\ndeps.omit_main_file=0\n"
    "deps.preprocessed_output_needed=0\nprecision=64\nchar_bits=8\nint_bits=32\n"
    "wchar_bits=32\nunsigned_char=0\nunsigned_wide_char=1\nunsigned_char8=1\n"
    "target_big_endian=1\nstdc_zero_for_system_headers=0\ndirectives_only=0\n"
    "canonicalize_system_paths=1\nmax_include_depth=200\nmain_file_search=0\n"
    "max_expansion_tokens=16777216\nmax_file_size=1073741824\n";

// The whole dump is compared, so adding, removing or reordering a printed field means updating
// default_options.
TEST(preproc_probe, Options) {
  probe_run::run_result r = probe({"pp-options"});
  EXPECT_EQ(r.out, default_options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  r = probe({"pp-options", "--lang=lang_cxx20", "--opt=warn_trigraphs=2", "--opt=trigraphs=1",
             "--opt=deps.style=2", "--opt=exec_charset=null"});
  // The language fields must open the dump. The later searches begin with a newline so that, for
  // example, trigraphs=1 can't match inside warn_trigraphs=1.
  EXPECT_EQ(r.out.find("language=22\ncplusplus=1\n"), 0u);
  EXPECT_NE(r.out.find("\ntrigraphs=1\n"), std::string::npos);
  // Asked for as 2, but it comes out as 0 once trigraphs themselves are enabled.
  EXPECT_NE(r.out.find("\nwarn_trigraphs=0\n"), std::string::npos);
  EXPECT_NE(r.out.find("\ndeps.style=2\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nexec_charset=(null)\n"), std::string::npos);
  EXPECT_EQ(r.status, 0);
}

TEST(preproc_probe, OptionsDiagnosticsAndStatus) {
  // Both options are bad and both are reported: the first error does not stop the later check.
  probe_run::run_result r = probe({"pp-options", "--opt=precision=256", "--opt=exec_charset=NOPE"});
  EXPECT_EQ(r.err,
            "wox-probe: internal error: preprocessor arithmetic has maximum precision of 128 "
            "bits; target requires 256 bits\n"
            "wox-probe: error: conversion from UTF-8 to NOPE not supported by iconv\n");
  EXPECT_EQ(r.status, 1);
  // Each word is refused as usage: an unknown language, an unknown option, a value the option does
  // not take, a missing value, an unknown flag and a stray word.
  for (const char *bad :
       {"--lang=lang_cxx99", "--opt=nope=1", "--opt=pedantic=2", "--opt", "--frobnicate", "extra"})
    EXPECT_EQ(probe({"pp-options", bad}).status, 2) << bad;
}

} // namespace
