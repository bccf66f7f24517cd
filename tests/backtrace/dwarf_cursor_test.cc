// The section cursor: byte orders, address sizes, LEB128 and its overflow
// and underflow reports.
#include "dwarf-writer.h"

#include <gtest/gtest.h>

namespace {

using dwarf_test::bytes;

// Feeds short hand-built byte sequences to the section cursor and checks the returned values
// together with the error messages. Each reports object gathers the messages of the cursor it was
// passed to, in order, through a static callback that gets it back as a void pointer. Comparing
// the whole list also catches a report too many.
struct reports {
  std::vector<std::string> messages;
  static void on_error(void *data, const char *message, int) {
    static_cast<reports *>(data)->messages.push_back(message);
  }
};

// The cursor is given a pointer to b's own storage and to r, so keep both alive while it is in
// use.
framewalk::dwarf_cursor cursor_over(const bytes &b, reports *r, bool big_endian = false) {
  return framewalk::make_cursor(".debug_info", b.data.data(), 0, b.size(), big_endian,
                                reports::on_error, r);
}

TEST(DwarfCursor, FixedWidthInBothByteOrders) {
  const bytes b{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  for (bool big : {false, true}) {
    reports r;
    framewalk::dwarf_cursor c = cursor_over(b, &r, big);
    EXPECT_EQ(framewalk::read_u16(&c), big ? 0x0102u : 0x0201u);
    EXPECT_EQ(framewalk::read_u24(&c), big ? 0x030405u : 0x050403u);
    EXPECT_EQ(framewalk::read_u32(&c), big ? 0x06070809u : 0x09080706u);
    EXPECT_EQ(framewalk::read_address(&c, 2), big ? 0x0a0bu : 0x0b0au);
    EXPECT_EQ(framewalk::read_address(&c, 1), 0x0cu);
    // The reads above take 2 + 3 + 4 + 2 + 1 = 12 bytes, so the bad size is met exactly at the end
    // and is reported as such, not as an underflow.
    EXPECT_EQ(framewalk::read_address(&c, 3), 0u);
    EXPECT_EQ(r.messages,
              std::vector<std::string>{"unrecognized address size in .debug_info at 12"});
    // Past the end: 0, one report however many reads follow.
    EXPECT_EQ(framewalk::read_u64(&c), 0u);
    EXPECT_EQ(framewalk::read_u32(&c), 0u);
    EXPECT_EQ(framewalk::read_uleb128(&c), 0u);
    EXPECT_EQ(r.messages.back(), "DWARF underflow in .debug_info at 12");
    EXPECT_EQ(r.messages.size(), 2u);
  }
}

// For e5 8e 26 the value is 0x65 + (0x0e << 7) + (0x26 << 14) = 624485. In the eleven-byte cases
// the tenth byte lands at bit 63: 0xff keeps only its lowest bit there, while 0x82 has just bit 64
// set and leaves 0.
TEST(DwarfCursor, Leb128) {
  struct leb_case {
    bytes input;
    bool is_signed;
    uint64_t value;
    std::vector<std::string> messages;
  } cases[] = {
      {bytes{{0x02}}, false, 2, {}},
      {bytes{{0xe5, 0x8e, 0x26}}, false, 624485, {}},
      {bytes{{0x7f}}, true, uint64_t(-1), {}},
      {bytes{{0xc0, 0xbb, 0x78}}, true, uint64_t(-123456), {}},
      {bytes().uleb(~uint64_t(0)), false, ~uint64_t(0), {}},
      {bytes().sleb(INT64_MIN), true, uint64_t(INT64_MIN), {}},
      // Eleven bytes: the low 64 bits stay, with one report.
      {bytes{{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xff, 0x01}},
       false,
       0x8000000000000001u,
       {"LEB128 overflows uint64_t in .debug_info at 11"}},
      {bytes{{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x82, 0x00}},
       true,
       0,
       {"signed LEB128 overflows uint64_t in .debug_info at 11"}},
      // Padding bytes of zeros carry no significant bits.
      {bytes{{0x85, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}}, false, 5, {}},
      {bytes{{0x80, 0x80}}, false, 0, {"DWARF underflow in .debug_info at 2"}},
  };
  for (const leb_case &c : cases) {
    reports r;
    framewalk::dwarf_cursor cursor = cursor_over(c.input, &r);
    // Signed results are compared as their 64-bit pattern, so one value field serves both readers.
    const uint64_t value =
        c.is_signed ? uint64_t(framewalk::read_sleb128(&cursor)) : framewalk::read_uleb128(&cursor);
    EXPECT_EQ(value, c.value) << c.input.size();
    EXPECT_EQ(r.messages, c.messages) << c.input.size();
  }
}

TEST(DwarfCursor, StringsEndInsideTheCursor) {
  bytes b;
  b.str("ab").raw({'c', 'd'});
  reports r;
  framewalk::dwarf_cursor c = cursor_over(b, &r);
  EXPECT_STREQ(framewalk::read_string(&c), "ab");
  // The second string starts at offset 3, after "ab" and its terminator, and has no terminator of
  // its own.
  EXPECT_EQ(framewalk::read_string(&c), nullptr);
  EXPECT_EQ(r.messages, std::vector<std::string>{"DWARF underflow in .debug_info at 3"});
}

} // namespace
