// Cases of the driver's own option handler, reached through the handler
// list with which the driver reads its command line.
#include "driver-test-support.h"
#include "wox-dump-names.h"
#include "wox-print.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feeds short command lines to the driver's option handlers and checks the globals they leave
// behind. handle decodes the words and passes each option after the program name to the handlers;
// switch_names and linker_words then flatten the recorded arrays into strings, with a blank after
// each entry. State adds up over several calls of handle in one test, as the switches in
// LanguageAndModes show. The base fixture resets it before and after each test.
class DriverOptionsTest : public driver_state_test {
protected:
  void handle(std::vector<const char *> words) {
    words.insert(words.begin(), "z++");
    words.push_back(nullptr);
    decoded_option *decoded;
    unsigned count;
    // The count leaves out the closing null: {"-c"} has become three elements, and 2 is passed.
    decode_argv_options(unsigned(words.size() - 1), words.data(), OPTION_DRIVER, &decoded, &count);
    option_handlers handlers = driver_option_handlers();
    // Element 0 is the program name, which is no option to handle.
    for (unsigned i = 1; i < count; i++)
      read_cmdline_option(&global_options, &global_options_set, &decoded[i], 0, OPTION_DRIVER,
                          &handlers, global_context);
    std::free(decoded);
  }
  std::string switch_names() const {
    std::string text;
    for (int i = 0; i < n_switches; i++)
      text += std::string(switches[i].name) + " ";
    return text;
  }
  std::string linker_words() const {
    std::string text;
    for (int i = 0; i < n_infiles; i++)
      text += std::string(infiles[i].name) + "|" + infiles[i].language + " ";
    return text;
  }
};

// A driver run again answers the print queries of its own command line
// only.
TEST_F(DriverOptionsTest, ResetForgetsThePrintQueries) {
  handle({"-print-multi-directory"});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(handle_print_requests());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ".\n");
  // Without this reset the second command line would still carry the query of the first.
  reset_driver_state();
  handle({"-c"});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(handle_print_requests());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DriverOptionsTest, AssemblerPiecesKeepEmptyOnes) {
  // The two commas in a row enclose an empty piece, so -Wa gives three pieces and -Xassembler the
  // fourth.
  handle({"-Wa,-a,,-b", "-Xassembler", "-c"});
  ASSERT_EQ(assembler_options.length(), 4u);
  EXPECT_STREQ(assembler_options[0], "-a");
  EXPECT_STREQ(assembler_options[1], "");
  EXPECT_STREQ(assembler_options[2], "-b");
  EXPECT_STREQ(assembler_options[3], "-c");
  EXPECT_EQ(n_switches, 0);
}

TEST_F(DriverOptionsTest, LinkerWordsStayInPlace) {
  // Linker words land in infiles with the language "*", in command-line order, so -lfoo keeps its
  // place between the -Wl pieces and -q. The separate argument of -L is joined into the single
  // switch "Ldir".
  handle({"-Wl,-z,lazy", "-lfoo", "-Xlinker", "-q", "-L", "dir"});
  EXPECT_EQ(linker_words(), "-z|* lazy|* -lfoo|* -q|* ");
  EXPECT_TRUE(avoid_linker_hardening);
  EXPECT_EQ(switch_names(), "Ldir ");
}

TEST_F(DriverOptionsTest, CompareDebugSwitchesAndSourceDateEpoch) {
  setenv("SOURCE_DATE_EPOCH", "12345", 1);
  handle({"-fcompare-debug"});
  EXPECT_EQ(compare_debug, 1);
  EXPECT_STREQ(compare_debug_opt, "-gtoggle");
  EXPECT_EQ(switch_names(), "fcompare-debug=-gtoggle ");
  // A value already there is kept for the second compilation.
  EXPECT_STREQ(std::getenv("SOURCE_DATE_EPOCH"), "12345");
  // With the variable gone, the next call has to supply a value itself.
  unsetenv("SOURCE_DATE_EPOCH");
  handle({"-fcompare-debug="});
  // An empty list after the equals sign gives -1 and no option string, where the bare switch gave
  // 1 and "-gtoggle".
  EXPECT_EQ(compare_debug, -1);
  EXPECT_EQ(compare_debug_opt, nullptr);
  ASSERT_NE(std::getenv("SOURCE_DATE_EPOCH"), nullptr);
  EXPECT_GT(std::atoll(std::getenv("SOURCE_DATE_EPOCH")), 0);
  unsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(DriverOptionsTest, OffloadTargetList) {
  handle({"-foffload=disable,other"});
  ASSERT_NE(offload_targets, nullptr);
  // "disable" leaves an empty list, which differs from the null that "default" restores; the name
  // after it is dropped.
  EXPECT_STREQ(offload_targets, "");
  handle({"-foffload=default"});
  EXPECT_EQ(offload_targets, nullptr);
  // Options for the targets are passed on; nothing is parsed.
  handle({"-foffload=-O2"});
  EXPECT_EQ(offload_targets, nullptr);
  EXPECT_EQ(switch_names(), "foffload-options=-O2 ");
  EXPECT_FALSE(errors_seen());
}

TEST_F(DriverOptionsTest, LanguageAndModes) {
  handle({"-x", "c", "-E", "-save-temps", "-save-temps=obj", "-pipe"});
  EXPECT_STREQ(spec_language, "c");
  EXPECT_EQ(last_language_input_count, 0);
  EXPECT_TRUE(have_E);
  EXPECT_EQ(save_temps_flag, 3);
  EXPECT_TRUE(save_temps_overrides_dumpdir);
  EXPECT_TRUE(pipes_requested);
  handle({"-x", "none", "-dumpdir", "d/"});
  EXPECT_EQ(spec_language, nullptr);
  // The later -dumpdir takes back the override that the -save-temps options had set.
  EXPECT_FALSE(save_temps_overrides_dumpdir);
  EXPECT_EQ(switch_names(), "E save-temps save-temps=obj pipe dumpdir ");
  // Stored as validated only where the handler itself accepts the switch.
  EXPECT_FALSE(switches[0].validated);
  // The first four entries are E, save-temps, save-temps=obj and pipe; of these only the plain
  // -save-temps and -pipe are marked.
  EXPECT_TRUE(switches[1].validated);
  EXPECT_FALSE(switches[2].validated);
  EXPECT_TRUE(switches[3].validated);
}

} // namespace
