// Per-option classification, pragma history with push and pop, and the
// saved image.
#include "diagnostics/option-classifier.h"

#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/option-query.h"

#include <gtest/gtest.h>

#include <cstdio>

using diagnostics::kind;
using diagnostics::option_classifier;

namespace {

// Says that every option but OFF is enabled.
class test_option_query : public diagnostics::option_query {
public:
  // Lets a test turn exactly one option off: with an OFF of 5, option 5 is reported disabled and 6
  // enabled.
  explicit test_option_query(option_id off) : m_off(off) {}
  bool enabled_p(option_id option) const override { return option != m_off; }
  maybe_owned_text option_name(option_id, kind, kind) const override { return {}; }
  maybe_owned_text option_url(option_id) const override { return {}; }

private:
  option_id m_off;
};

// GoogleTest builds a new fixture for each test, so neither overrides nor history carry over from
// one test to the next.
class OptionClassifier : public testing::Test {
protected:
  // Options 0 to 49 are valid after this; the tests use 50 as the first one out of range.
  void SetUp() override { classifier.init(50); }
  void TearDown() override { classifier.fini(); }

  // The kind a warning of OPTION at LOC ends up with.
  kind kind_at(option_id option, location_t loc) {
    diagnostics::diagnostic_record d;
    d.m_kind = kind::warning;
    d.m_option_id = option;
    d.m_iinfo.m_ilocs.safe_push(loc);
    const kind from_history = classifier.kind_from_pragma_history(&d);
    if (from_history != kind::unspecified)
      EXPECT_EQ(d.m_kind, from_history);
    return d.m_kind;
  }

  diagnostics::context ctx; // no option query
  option_classifier classifier;
};

TEST_F(OptionClassifier, CommandLineClassificationReturnsThePreviousKind) {
  EXPECT_EQ(classifier.get_current_override(7), kind::unspecified);
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 7, kind::error, 0), kind::unspecified);
  EXPECT_EQ(classifier.get_current_override(7), kind::error);
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 7, kind::ignored, 0), kind::error);
  EXPECT_EQ(classifier.get_current_override(7), kind::ignored);
  EXPECT_TRUE(classifier.get_history().is_empty());
}

TEST_F(OptionClassifier, BadOptionsAndKindsChangeNothing) {
  const struct {
    option_id option;
    kind k;
  } cases[] = {{-1, kind::error}, {50, kind::error}, {3, kind::last_diagnostic_kind},
               {3, kind::pop},    {3, kind::any},    {3, kind(-2)}};
  for (const auto &c : cases) {
    EXPECT_EQ(classifier.classify_diagnostic(&ctx, c.option, c.k, 0), kind::unspecified);
    EXPECT_EQ(classifier.classify_diagnostic(&ctx, c.option, c.k, 10), kind::unspecified);
  }
  EXPECT_EQ(classifier.get_current_override(3), kind::unspecified);
  EXPECT_TRUE(classifier.get_history().is_empty());
}

TEST_F(OptionClassifier, FirstPragmaStartsFromTheOptionState) {
  // Without an option query an option counts as on, keeping its kind.
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 4, kind::error, 10), kind::any);
  // With one, an option that is off starts as ignored.
  ctx.m_option_query = new test_option_query(5);
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 5, kind::warning, 11), kind::ignored);
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 6, kind::warning, 12), kind::any);
  delete ctx.m_option_query;
  // The calls below pass ctx again, so it must not keep the deleted query.
  ctx.m_option_query = nullptr;
  // A third classification returns the kind of the second.
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 4, kind::ignored, 20), kind::error);
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 4, kind::warning, 30), kind::ignored);
  // One entry for each of the five accepted calls; the starting states returned above add none of
  // their own.
  EXPECT_EQ(classifier.get_history().length(), 5u);
}

TEST_F(OptionClassifier, PragmaAppliesFromItsLocationOn) {
  classifier.classify_diagnostic(&ctx, 4, kind::error, 10);
  EXPECT_EQ(kind_at(4, 12), kind::error);
  EXPECT_EQ(kind_at(4, 10), kind::error);
  EXPECT_EQ(kind_at(4, 8), kind::warning);
  EXPECT_EQ(kind_at(5, 12), kind::warning);
}

// A lookup at 8 comes after the pop at 7, whose saved length of 1 leaves only entry 0, ignored at
// 2. A lookup at 6 comes before the pop and still sees the error set there.
TEST_F(OptionClassifier, PushAndPopBoundAWindow) {
  classifier.classify_diagnostic(&ctx, 4, kind::ignored, 2);
  classifier.push();                                       // line 5
  classifier.classify_diagnostic(&ctx, 4, kind::error, 6); // line 6
  classifier.pop(7);                                       // line 7
  EXPECT_EQ(kind_at(4, 6), kind::error);
  EXPECT_EQ(kind_at(4, 8), kind::ignored);
  EXPECT_EQ(kind_at(4, 1), kind::warning);
  // The pop marker keeps the history length saved by the push.
  const auto &history = classifier.get_history();
  // Ignored, error and the pop marker: the push itself adds no history entry, only one to the push
  // list.
  ASSERT_EQ(history.length(), 3u);
  EXPECT_EQ(history[2].kind, int32_t(kind::pop));
  EXPECT_EQ(history[2].option, 1);
  EXPECT_TRUE(classifier.get_push_list().is_empty());
}

TEST_F(OptionClassifier, PopWithoutPushSkipsEverythingBefore) {
  classifier.classify_diagnostic(&ctx, 4, kind::error, 2);
  classifier.pop(5);
  EXPECT_EQ(kind_at(4, 3), kind::error);
  EXPECT_EQ(kind_at(4, 6), kind::warning);
}

TEST_F(OptionClassifier, OptionZeroAppliesToEveryOption) {
  classifier.classify_diagnostic(&ctx, 4, kind::error, 2);
  // Built by hand because kind_at returns the record's kind and would hide the unspecified result
  // checked here.
  diagnostics::diagnostic_record d;
  d.m_kind = kind::warning;
  d.m_option_id = 9;
  d.m_iinfo.m_ilocs.safe_push(3);
  EXPECT_EQ(classifier.kind_from_pragma_history(&d), kind::unspecified);
  EXPECT_EQ(classifier.classify_diagnostic(&ctx, 0, kind::ignored, 5), kind::any);
  EXPECT_EQ(kind_at(9, 6), kind::ignored);
  EXPECT_EQ(kind_at(4, 6), kind::ignored);
  EXPECT_EQ(kind_at(4, 3), kind::error);
}

TEST_F(OptionClassifier, SavedImageRoundTrip) {
  // Both locations need more than 32 bits, so an image that narrowed them would fail the
  // comparisons below.
  classifier.classify_diagnostic(&ctx, 4, kind::error, 0x1234567890);
  classifier.push();
  classifier.classify_diagnostic(&ctx, 8, kind::ignored, 0x2000000000);

  FILE *image = std::tmpfile();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(classifier.pch_save(image), 0);
  // 8 bytes as for an empty image, two history entries of 16 (location 8, option 4, kind 4) and
  // one push entry of 4: 8 + 32 + 4 = 44.
  EXPECT_EQ(std::ftell(image), 44);

  std::rewind(image);
  option_classifier restored;
  restored.init(50);
  ASSERT_EQ(restored.pch_restore(image), 0);
  const auto &history = restored.get_history();
  ASSERT_EQ(history.length(), 2u);
  EXPECT_EQ(history[0].location, 0x1234567890u);
  EXPECT_EQ(history[0].option, 4);
  EXPECT_EQ(history[0].kind, int32_t(kind::error));
  EXPECT_EQ(history[1].location, 0x2000000000u);
  EXPECT_EQ(history[1].option, 8);
  EXPECT_EQ(history[1].kind, int32_t(kind::ignored));
  ASSERT_EQ(restored.get_push_list().length(), 1u);
  // The push came after one classification, so it saved a history length of 1.
  EXPECT_EQ(restored.get_push_list()[0], 1);
  restored.fini();

  // A truncated image is a short read.
  char bytes[44];
  std::rewind(image);
  ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, image), sizeof bytes);
  std::fclose(image);
  // 4 bytes are fewer than even an empty image has, 30 end partway through, and 40 lack just the
  // last four.
  for (size_t length : {size_t(4), size_t(30), size_t(40)}) {
    FILE *part = fmemopen(bytes, length, "r");
    option_classifier truncated;
    truncated.init(50);
    EXPECT_EQ(truncated.pch_restore(part), -1) << length;
    truncated.fini();
    std::fclose(part);
  }
}

TEST_F(OptionClassifier, EmptyImageIsEightBytes) {
  FILE *image = std::tmpfile();
  ASSERT_EQ(classifier.pch_save(image), 0);
  EXPECT_EQ(std::ftell(image), 8);
  std::fclose(image);
}

// The push alone, without any history, is enough state for the restore to abort. EXPECT_EXIT runs
// its statement in a child process, so the classifier here outlives both aborts and still needs
// its fini.
TEST(OptionClassifierDeathTest, RestoreOverExistingStateIsContractFailure) {
  option_classifier classifier;
  classifier.init(10);
  classifier.push();
  FILE *image = std::tmpfile();
  classifier.pch_save(image);
  std::rewind(image);
  EXPECT_EXIT(classifier.pch_restore(image), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in pch_restore");
  // After init(10) the last valid option is 9. Reading option 10 aborts, whereas
  // classify_diagnostic answers an option out of range with unspecified.
  EXPECT_EXIT(classifier.get_current_override(10), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in get_current_override");
  std::fclose(image);
  classifier.fini();
}

} // namespace
