// Documentation URLs of quoted text: option names through the option table
// and its negative-prefix remapping, pragmas through the sorted table.
#include "build-config.h"
#include "named-case.h"
#include "wox-doc-urls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using named_cases::PrintTo;

// Checks the lookup from quoted text to documentation URL, first for the suffix and then for the
// joined address. suffix_of calls the lookup and turns a null result into "(none)", so that found
// and missing texts compare as plain strings. Both the parameterized cases and the walk over the
// whole table go through it. The last test goes one step up, to the urlifier object that puts the
// manual root in front of the suffix.
std::string suffix_of(const char *text) {
  maybe_owned_text suffix = get_url_suffix_for_quoted_text(text, std::strlen(text));
  return suffix.get() ? suffix.get() : "(none)";
}

struct url_case {
  const char *name;
  const char *text;
  const char *suffix;
};

class QuotedTextUrl : public testing::TestWithParam<url_case> {};

const url_case url_cases[] = {
    {"Empty", "", "(none)"},
    {"CloseParenthesis", ")", "(none)"},
    {"PragmaMessage", "#pragma message", "wox/Diagnostic-Pragmas.html"},
    {"PragmaPrefixOnly", "#pragma mess", "(none)"},
    {"PragmaLonger", "#pragma messages", "(none)"},
    {"PragmaOfSeveralWords", "#pragma WOX visibility pop", "wox/Visibility-Pragmas.html"},
    {"OptionThroughNegativeEntry", "-fpack-struct",
     "wox/Code-Gen-Options.html#index-fno-pack-struct"},
    {"OptionWithEquals", "-fpack-struct=", "wox/Code-Gen-Options.html#index-fno-pack-struct"},
    {"NegativeOption", "-fno-inline", "wox/Optimize-Options.html#index-finline"},
    {"PositiveOption", "-finline", "wox/Optimize-Options.html#index-finline"},
    {"UnknownOption", "-fno-such-option", "(none)"},
    {"DashAlone", "-", "(none)"},
};

TEST_P(QuotedTextUrl, GivesTheSuffix) {
  EXPECT_EQ(suffix_of(GetParam().text), GetParam().suffix) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, QuotedTextUrl, testing::ValuesIn(url_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Strict order between neighbours rules out duplicates as well as misplaced rows. Looking up each
// row by its own text then shows that it can be reached.
TEST(QuotedTextTable, EveryRowFindsItselfInStrictOrder) {
  ASSERT_EQ(quoted_text_url_count, 17u);
  for (size_t i = 0; i < quoted_text_url_count; i++) {
    if (i)
      EXPECT_LT(std::strcmp(quoted_text_urls[i - 1].quoted_text, quoted_text_urls[i].quoted_text),
                0);
    EXPECT_EQ(suffix_of(quoted_text_urls[i].quoted_text), quoted_text_urls[i].url_suffix);
  }
}

TEST(DocUrlifier, JoinsTheManualRootAndTheSuffix) {
  auto urlifier = make_doc_urlifier(0);
  char *url = urlifier->url_for_quoted_text("#pragma weakly", 12);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(std::string(url), std::string(WOX_DOCUMENTATION_URL) + "wox/Weak-Pragmas.html");
  // The joined string belongs to the caller, who releases it with free.
  std::free(url);
  EXPECT_EQ(urlifier->url_for_quoted_text("#pragma weakly", 14), nullptr);
}

} // namespace
