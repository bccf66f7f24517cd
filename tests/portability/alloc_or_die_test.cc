#include "portability/alloc-or-die.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

uint64_t estimate(const char *format, ...) {
  va_list args;
  va_start(args, format);
  uint64_t result = estimate_formatted_length(format, args);
  va_end(args);
  return result;
}

TEST(AllocOrDie, ZeroSizesGiveOneFreeableByte) {
  for (void *block : {malloc_or_die(0), realloc_or_die(nullptr, 0), calloc_or_die(0, 5),
                      calloc_or_die(5, 0)}) {
    ASSERT_NE(block, nullptr);
    std::free(block);
  }
  unsigned char *zero = static_cast<unsigned char *>(calloc_or_die(0, 0));
  EXPECT_EQ(zero[0], 0);
  std::free(zero);
}

TEST(AllocOrDie, StrndupCopiesAtMostTheMaximum) {
  const char *expected[] = {"", "t", "te", "tes", "test", "test"};
  for (int max = 0; max <= 5; ++max) {
    char *copy = strndup_or_die("test", max);
    EXPECT_STREQ(copy, expected[max]) << max;
    std::free(copy);
  }
  // No terminator in the source: nothing at or past the maximum is read.
  char *unterminated = static_cast<char *>(std::malloc(4));
  std::memcpy(unterminated, "test", 4);
  for (int max = 0; max <= 4; ++max) {
    char *copy = strndup_or_die(unterminated, max);
    EXPECT_EQ(std::string(copy), std::string("test", max));
    std::free(copy);
  }
  std::free(unterminated);
}

TEST(AllocOrDie, MemdupZeroFillsTheTail) {
  unsigned char *block = static_cast<unsigned char *>(memdup_or_die("abc", 3, 8));
  EXPECT_EQ(std::memcmp(block, "abc", 3), 0);
  for (int i = 3; i < 8; ++i)
    EXPECT_EQ(block[i], 0) << i;
  std::free(block);
}

TEST(AllocOrDie, EstimateOfTheSarifPointerFormat) {
  const char *format = "sarif:/runs/%i/results/%i/codeFlows/%i/threadFlows/%i/locations/%i";
  ASSERT_EQ(std::strlen(format), 66u);
  EXPECT_EQ(estimate(format, 0, 1, 2, 3, 4), 217u);
  EXPECT_EQ(estimate(format, -2000000000, 2000000000, 7, 8, 9), 217u);
}

TEST(AllocOrDie, EstimateTable) {
  // "%*d": the star takes an int and adds its absolute value.
  EXPECT_EQ(estimate("%*d", -5, 42), 4u + 5 + 30);
  EXPECT_EQ(estimate("%10s", "abc"), 5u + 10 + 30 + 3);
  EXPECT_EQ(estimate("%.3s|%s", "abcdef", "xy"), 8u + 3 + 36 + 32);
  EXPECT_EQ(estimate("%f", 1.5), 3u + 338);
  EXPECT_EQ(estimate("%Lf", (long double)1.5), 4u + 4962);
  EXPECT_EQ(estimate("%%"), 3u + 30);
  // "%lf" is a double: the int after it must still be read in step.
  EXPECT_EQ(estimate("%lf%*d", 2.5, 7, 1), 7u + 338 + 7 + 30);
  EXPECT_EQ(estimate("%ld %zu %s", 1L, size_t(2), "four"), 11u + 30 + 30 + 34);
}

// A conversion outside the table ends the estimate: the arguments after
// it cannot be told apart, and formatting sizes the block instead.
TEST(AllocOrDie, EstimateStopsAtAnUnknownConversion) {
  EXPECT_EQ(estimate("ab%d%jd %s", 1, intmax_t(5), "five"), 11u + 30);
  EXPECT_EQ(estimate("%d%llllld%s", 1, 1LL, "x"), 12u + 30);
  char *text = asprintf_or_die("%jd %s %d", intmax_t(-5), "five", 6);
  EXPECT_STREQ(text, "-5 five 6");
  std::free(text);
  text = asprintf_or_die("%jx%s", uintmax_t(0xabc), std::string(500, 'y').c_str());
  EXPECT_EQ(std::string(text), "abc" + std::string(500, 'y'));
  std::free(text);
}

TEST(AllocOrDieDeathTest, TextTheFormatterCannotProduce) {
  // A wide character with no form in the "C" locale.
  EXPECT_EXIT((void)asprintf_or_die("%ls", L"\u00e9"), testing::KilledBySignal(SIGABRT), "");
}

TEST(AllocOrDie, AsprintfFormats) {
  char *text = asprintf_or_die("%s-%d-%lf-%Lf", "x", 12, 0.5, (long double)2);
  EXPECT_STREQ(text, "x-12-0.500000-2.000000");
  std::free(text);
  // A text longer than the estimate still comes out whole.
  char *wide = asprintf_or_die("%.*f", 400, 1.0);
  EXPECT_EQ(std::strlen(wide), 402u);
  std::free(wide);
}

TEST(AllocOrDie, ErrnoMessage) {
  EXPECT_STREQ(errno_message(ENOENT), "No such file or directory");
  EXPECT_STREQ(errno_message(EACCES), "Permission denied");
  // The system's text for a number it does not know still names it.
  EXPECT_NE(std::string(errno_message(123456)).find("123456"), std::string::npos)
      << errno_message(123456);
}

TEST(AllocOrDieDeathTest, OutOfMemoryWithoutName) {
  EXPECT_EXIT(report_out_of_memory(1234), testing::ExitedWithCode(1),
              "^\nout of memory allocating 1234 bytes\n$");
}

TEST(AllocOrDieDeathTest, OutOfMemoryWithName) {
  EXPECT_EXIT(
      {
        set_message_program_name("z++");
        report_out_of_memory(99);
      },
      testing::ExitedWithCode(1), "^\nz\\+\\+: out of memory allocating 99 bytes\n$");
}

TEST(AllocOrDieDeathTest, ExitRunsTheCleanupHook) {
  EXPECT_EXIT(
      {
        set_exit_cleanup_hook([] { std::fputs("cleanup ran", stderr); });
        exit_after_cleanup(3);
      },
      testing::ExitedWithCode(3), "^cleanup ran$");
}

TEST(AllocOrDieDeathTest, StackLimitStaysUnderTheHardLimit) {
  EXPECT_EXIT(
      {
        struct rlimit limit;
        limit.rlim_cur = 1 << 20;
        limit.rlim_max = 4 << 20;
        if (setrlimit(RLIMIT_STACK, &limit) != 0)
          std::exit(9);
        raise_stack_limit(64 << 20);
        getrlimit(RLIMIT_STACK, &limit);
        std::exit(limit.rlim_cur == (4u << 20) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
