// Subcommands for the preprocessor library's foundations: pp-options,
// pp-convert, pp-source, pp-hash.
// Words and output: docs/probe.md, section "Preprocessor".
#include "preproc-session.h"
#include "probe.h"

#include "libpreproc/include/preproc.h"
#include "portability/char-classes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each byte brings its own leading blank, so the output can follow a label directly: bytes 0x41
// 0x0a after "ok" give "ok 41 0a", and an empty buffer adds nothing.
void print_bytes(const unsigned char *bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; i++)
    std::printf(" %02x", bytes[i]);
}

// Hex digit pairs, blanks between bytes allowed.
bool parse_hex(const char *text, std::string *out) {
  while (*text) {
    // Blanks are skipped only where a pair would start, so "41 42" is accepted but "4 1" fails on
    // its second digit.
    if (*text == ' ') {
      text++;
      continue;
    }
    const unsigned high = hex_digit_value_table[static_cast<unsigned char>(text[0])];
    // text[1] is looked up only after text[0] proved to be a digit, so the read never goes past
    // the terminator. A bad first digit makes `low` invalid too, which lets one test reject both.
    const unsigned low =
        high > 15 ? not_a_hex_digit : hex_digit_value_table[static_cast<unsigned char>(text[1])];
    if (low > 15)
      return false;
    // For "4a" this is 4 * 16 + 10 = 74. Bytes stored before a later bad pair stay in `out`, so
    // the result counts only when true is returned.
    out->push_back(char(high * 16 + low));
    text += 2;
  }
  return true;
}

// Null for any other code makes pp-convert print the number instead.
const char *error_name(int error) {
  switch (error) {
  case EINVAL:
    return "EINVAL";
  case EILSEQ:
    return "EILSEQ";
  case E2BIG:
    return "E2BIG";
  default:
    return nullptr;
  }
}

} // namespace

PROBE_NAMED_COMMAND(pp_options, "pp-options", "[PPOPTS]") {
  probe::preproc_session session;
  // The session has to start first: it takes its own options out of `args`, and whatever is left
  // is an error.
  if (!session.start(args) || !args.empty())
    return probe::usage_error("pp-options");
  const cpp_option_block *options = cpp_reader_options(session.reader());
  for (std::size_t i = 0; i < cpp_option_field_count; i++) {
    std::printf("%s=", cpp_option_fields[i].name);
    cpp_print_option_field(stdout, options, cpp_option_fields[i]);
    std::putchar('\n');
  }
  return session.exit_status();
}

PROBE_NAMED_COMMAND(pp_convert, "pp-convert", "FROM TO HEX") {
  std::string input;
  if (args.size() != 3 || !parse_hex(args[2], &input))
    return probe::usage_error("pp-convert");
  // The destination charset is passed before the source, the reverse of the command line's FROM
  // TO.
  cpp_converter converter = cpp_make_converter(nullptr, args[1], args[0]);
  std::puts(converter.func == cpp_convert_identity     ? "identity"
            : converter.func == cpp_convert_with_iconv ? "iconv"
                                                       : "builtin");
  cpp_conversion_buffer out = {nullptr, 0, 0};
  const bool ok = converter.func(
      converter.handle, reinterpret_cast<const unsigned char *>(input.data()), input.size(), &out);
  // Saved at once, because the output calls below may change errno. It is used only when the
  // conversion failed.
  const int error = errno;
  if (ok) {
    std::fputs("ok", stdout);
    print_bytes(out.text, out.length);
    std::putchar('\n');
  } else if (const char *name = error_name(error)) {
    std::printf("error %s\n", name);
  } else {
    std::printf("error %d\n", error);
  }
  // Reached on success and failure alike; a buffer still null is fine for free.
  free(out.text);
  cpp_close_converter(converter);
  return 0;
}

PROBE_NAMED_COMMAND(pp_source, "pp-source", "FILE [CHARSET]") {
  if (args.empty() || args.size() > 2)
    return probe::usage_error("pp-source");
  cpp_converted_source source =
      cpp_read_converted_source(args[0], args.size() == 2 ? args[1] : "UTF-8");
  if (!source.data) {
    std::puts("unreadable");
    return 1;
  }
  // `data` may point some bytes into the allocation, and "skip" prints that distance. This is why
  // `to_free`, not `data`, is released.
  std::printf("skip %td\nlength %zu\ntext", source.data - source.to_free, source.len);
  const auto *text = reinterpret_cast<const unsigned char *>(source.data);
  print_bytes(text, source.len);
  // Reads one byte past the counted text, so the buffer has to extend at least that far.
  std::printf("\nend %02x\n", text[source.len]);
  free(source.to_free);
  return 0;
}

PROBE_NAMED_COMMAND(pp_hash, "pp-hash", "TEXT") {
  if (args.size() != 1)
    return probe::usage_error("pp-hash");
  std::printf("0x%08x\n", string_table_hash(reinterpret_cast<const unsigned char *>(args[0]),
                                            std::uint32_t(std::strlen(args[0]))));
  return 0;
}
