/*
 * Checks the default entries of the common target hook table and that the unreachable default
 * hooks abort with their own name in the message. The hooks are called through the table, as a
 * client would call them, with null for arguments the defaults do not need.
 */
#include "hooks.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonTargetHooksTest, Slots) {
  // The option entries are option processing's to fill; this program does
  // not link it.
  EXPECT_EQ(common_target_hooks.handle_option, nullptr);
  EXPECT_EQ(common_target_hooks.option_optimization_table, nullptr);
  EXPECT_EQ(common_target_hooks.default_target_flags, 0u);
  EXPECT_EQ(common_target_hooks.except_unwind_info(nullptr), 2);
  EXPECT_FALSE(common_target_hooks.supports_split_stack(true, nullptr));
  vec<const char *> values = common_target_hooks.get_valid_option_values(3, "a");
  EXPECT_EQ(values.length(), 0u);
  EXPECT_EQ(values.address(), nullptr);
  EXPECT_FALSE(common_target_hooks.unwind_tables_default);
  EXPECT_TRUE(common_target_hooks.have_named_sections);
  EXPECT_FALSE(common_target_hooks.always_strip_dotdot);
  // There is no result to compare; the default passes by returning normally when given a null
  // pointer.
  common_target_hooks.option_init_struct(nullptr);
}

TEST(CommonTargetHooksTest, MultilibPassesTheThirdArgumentThrough) {
  const char *dir = "arm64";
  // Comparing const char pointers with EXPECT_EQ compares addresses, so the hook must return the
  // very pointer it was given and not a copy of the text.
  EXPECT_EQ(common_target_hooks.compute_multilib(nullptr, 0, dir, "d", "s", "m", "e", "r"), dir);
  EXPECT_EQ(common_target_hooks.compute_multilib(nullptr, 0, nullptr, "d", "s", "m", "e", "r"),
            nullptr);
}

using DefaultHooksDeathTest = testing::Test;

TEST(DefaultHooksDeathTest, UnreachableHooks) {
  EXPECT_EXIT(hook_int_rtx_insn_unreachable(nullptr), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in hook_int_rtx_insn_unreachable");
  EXPECT_EXIT(
      hook_stringslice_consttree_stringslice_consttree_unreachable(string_slice(), nullptr,
                                                                   string_slice(), nullptr),
      testing::KilledBySignal(SIGABRT),
      "internal compiler error: in hook_stringslice_consttree_stringslice_consttree_unreachable");
}

} // namespace
