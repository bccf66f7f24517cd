// The context chain's state that no probe output shows: text contexts of
// traditional mode.

#include "reader-fixture.h"

#include "libpreproc/macro-internal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using macro_expand_unit = reader_fixture;

TEST_F(macro_expand_unit, TextContextDisablesItsMacroUntilPopped) {
  cpp_identifier_node *f = node("F");
  const unsigned char outer[] = "a b\n";
  const unsigned char inner[] = "c\n";
  _cpp_enter_text_context(reader, f, outer, 4);
  cpp_token_context *first = reader->context;
  ASSERT_NE(first->prev, nullptr);
  EXPECT_EQ(first->macro, f);
  EXPECT_EQ(first->text_cursor, outer);
  EXPECT_EQ(first->text_limit, outer + 4);
  EXPECT_TRUE(f->bits & NODE_DISABLED);

  // A second context of the same macro: popping it keeps the macro off.
  _cpp_enter_text_context(reader, f, inner, 2);
  cpp_pool_buffer *block = _cpp_take_buffer(reader, 64);
  reader->context->owned_block = block;
  _cpp_pop_context(reader);
  EXPECT_EQ(reader->context, first);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_TRUE(f->bits & NODE_DISABLED);
  // The owned block went back to the pool.
  EXPECT_EQ(reader->free_pool, block);

  _cpp_pop_context(reader);
  EXPECT_EQ(reader->context->prev, nullptr);
  EXPECT_FALSE(f->bits & NODE_DISABLED);
}

} // namespace
