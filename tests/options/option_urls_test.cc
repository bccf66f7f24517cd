// Documentation suffixes of options and the diagnostics engine's option
// query.
#include "option-urls.h"
#include "opts-diagnostic.h"

#include "build-config.h"
#include "global-context-ready.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Looks options up by text in option_table, checks which documentation page and anchor they get
// under different language masks, then checks how the diagnostics engine's option query names,
// links and enables them. Searching by text keeps the tests independent of row order. A text
// without a row records a failure and yields OPTION_COUNT, an index that the suffix lookup answers
// with null. The query test needs a ready global context and changes one flag in it.
size_t code_of(const char *text) {
  for (size_t i = 0; i < OPTION_COUNT; i++)
    if (std::strcmp(option_table[i].option_text, text) == 0)
      return i;
  ADD_FAILURE() << "no row " << text;
  return OPTION_COUNT;
}

// The text is copied out before the maybe-owned string goes out of scope, and null becomes "none"
// so that undocumented options fit the same table.
std::string suffix(const char *text, unsigned mask) {
  maybe_owned_text s = get_option_url_suffix(code_of(text), mask);
  return s.get() ? s.get() : "none";
}

TEST(OptionUrls, GivenEntries) {
  const struct {
    const char *option;
    // LANG_ bits to look the option up for. With several set, language order decides: -H gives the
    // D page for D and Fortran, the Fortran page for Fortran alone, and the general page for 0.
    unsigned mask;
    const char *suffix;
  } cases[] = {
      {"-###", 0, "wox/Overall-Options.html#index-_0023_0023_0023"},
      {"-Wcpp", 0, "wox/Warning-Options.html#index-Wcpp"},
      {"-Wanalyzer-double-free", 0, "wox/Static-Analyzer-Options.html#index-Wanalyzer-double-free"},
      {"-Werror", LANG_D, "zdc/Warnings.html#index-Werror"},
      {"-Werror", LANG_D | LANG_FORTRAN, "zdc/Warnings.html#index-Werror"},
      {"-Werror", LANG_FORTRAN, "zfortran/Error-and-Warning-Options.html#index-Werror"},
      {"-Werror", LANG_C, "wox/Warning-Options.html#index-Werror"},
      {"-fmax-errors=", 0, "wox/Warning-Options.html#index-fmax-errors"},
      {"-fmax-errors=", LANG_D, "zdc/Warnings.html#index-fmax-errors"},
      {"-fbounds-check=", 0, "none"},
      {"-fbounds-check=", LANG_D, "zdc/Runtime-Options.html#index-fbounds-check"},
      {"-fbounds-check=", LANG_FORTRAN, "zfortran/Code-Gen-Options.html#index-fbounds-check"},
      // Algol 68 is tried before D.
      {"-I", LANG_ALGOL68 | LANG_D, "za68/Directory-options.html#index-I"},
      {"-I", LANG_D, "zdc/Directory-Options.html#index-I"},
      {"-I", LANG_CXX, "wox/Directory-Options.html#index-I"},
      {"-H", LANG_D | LANG_FORTRAN, "zdc/Code-Generation.html#index-H"},
      {"-H", LANG_FORTRAN, "zfortran/Preprocessing-Options.html#index-H"},
      {"-H", 0, "wox/Preprocessor-Options.html#index-H"},
      {"-Wline-truncation", LANG_FORTRAN,
       "zfortran/Error-and-Warning-Options.html#index-Wline-truncation"},
      {"-fpack-struct", 0, "wox/Code-Gen-Options.html#index-fno-pack-struct"},
      {"-fpack-struct=", 0, "wox/Code-Gen-Options.html#index-fno-pack-struct"},
      {"-finline", 0, "wox/Optimize-Options.html#index-finline"},
      // Shared anchors, a warning indexed under its negative form and a
      // second index entry of the same text.
      {"--help", 0, "wox/Overall-Options.html#index-help"},
      {"--help=", 0, "wox/Overall-Options.html#index-help"},
      {"-help", 0, "wox/Overall-Options.html#index-help"},
      {"-Wodr", 0, "wox/Warning-Options.html#index-Wno-odr"},
      {"-D", 0, "wox/C-Dialect-Options.html#index-D-1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(suffix(c.option, c.mask), c.suffix) << c.option << " " << c.mask;
  // A suffix found in the table is lent out, whereas the Fortran fallback builds its text and
  // hands over ownership.
  EXPECT_FALSE(get_option_url_suffix(code_of("-Wcpp"), 0).is_owned());
}

// Fortran's own options without an entry land on the Fortran warning page
// whatever the mask; an option of Fortran and C gets nothing.
TEST(OptionUrls, FortranFallback) {
  size_t fortran_only = OPTION_COUNT, fortran_and_c = OPTION_COUNT;
  for (size_t i = 0; i < OPTION_COUNT; i++) {
    const uint32_t flags = option_table[i].flags;
    // The full mask accepts an entry of whatever language, so the rows that get past this have
    // none. This lookup doesn't apply the fallback.
    if (option_url_suffix(i, ~0u))
      continue;
    // Equality after masking demands Fortran as the sole language. OPTION_COUNT means not found
    // yet, so the first match is kept.
    if ((flags & OPTION_LANGUAGES) == LANG_FORTRAN && fortran_only == OPTION_COUNT)
      fortran_only = i;
    if ((flags & LANG_FORTRAN) && (flags & LANG_C) && fortran_and_c == OPTION_COUNT)
      fortran_and_c = i;
  }
  // The index is used on option_table below, so the test must stop here without a match.
  ASSERT_NE(fortran_only, OPTION_COUNT);
  for (unsigned mask : {0u, unsigned(LANG_C), unsigned(LANG_FORTRAN)}) {
    maybe_owned_text s = get_option_url_suffix(fortran_only, mask);
    ASSERT_TRUE(s.get());
    EXPECT_TRUE(s.is_owned());
    // The option's own dash joins it to the anchor: "#index" and "-Wfoo" would make "#index-Wfoo".
    EXPECT_EQ(std::string(s.get()), std::string("zfortran/Error-and-Warning-Options.html#index") +
                                        option_table[fortran_only].option_text);
  }
  if (fortran_and_c != OPTION_COUNT)
    EXPECT_EQ(get_option_url_suffix(fortran_and_c, LANG_FORTRAN).get(), nullptr);
  EXPECT_EQ(get_option_url_suffix(OPTION_COUNT, ~0u).get(), nullptr);
  EXPECT_EQ(get_option_url_suffix(OPTION_COUNT + 100, ~0u).get(), nullptr);
}

TEST(OptionQuery, NamesUrlsAndStates) {
  ASSERT_TRUE(global_context_ready());
  option_values opts;
  init_options_struct(&opts, nullptr);
  // The query must see later changes to opts: warn_cpp is set after this line, and both its values
  // have to show through enabled_p.
  compiler_option_query query(LANG_C, *global_context, opts);
  const size_t cpp = code_of("-Wcpp");
  maybe_owned_text url = query.option_url(option_id(cpp));
  ASSERT_TRUE(url.get());
  EXPECT_STREQ(url.get(), WOX_DOCUMENTATION_URL "wox/Warning-Options.html#index-Wcpp");
  EXPECT_STREQ(WOX_DOCUMENTATION_URL, "https://wox-compiler.org/onlinedocs/");
  EXPECT_EQ(query.option_url(0).get(), nullptr);
  EXPECT_EQ(query.option_url(option_id(code_of("-fbounds-check="))).get(), nullptr);

  opts.warn_cpp = 0;
  EXPECT_FALSE(query.enabled_p(option_id(cpp)));
  opts.warn_cpp = 1;
  EXPECT_TRUE(query.enabled_p(option_id(cpp)));
  // Without a variable an option counts as enabled.
  EXPECT_TRUE(query.enabled_p(option_id(code_of("-Werror"))));

  // A pedwarn that became an error is named -Werror=cpp, while one that was an error from the
  // start is plain -Wcpp.
  maybe_owned_text name =
      query.option_name(option_id(cpp), diagnostics::kind::pedwarn, diagnostics::kind::error);
  EXPECT_STREQ(name.get(), "-Werror=cpp");
  EXPECT_TRUE(name.is_owned());
  name = query.option_name(option_id(cpp), diagnostics::kind::error, diagnostics::kind::error);
  EXPECT_STREQ(name.get(), "-Wcpp");
  // This flag is shared through the global context, so it is saved here and restored last. The
  // checks between are EXPECTs, which carry on after a failure and still reach the restore.
  const bool werror = global_context->m_warning_as_error_requested;
  global_context->set_warning_as_error_requested(true);
  name = query.option_name(0, diagnostics::kind::warning, diagnostics::kind::error);
  EXPECT_STREQ(name.get(), "-Werror");
  EXPECT_FALSE(name.is_owned());
  global_context->set_warning_as_error_requested(false);
  EXPECT_EQ(query.option_name(0, diagnostics::kind::warning, diagnostics::kind::error).get(),
            nullptr);
  global_context->set_warning_as_error_requested(werror);
}

} // namespace
