/*
 * Checks the growing-object allocator: how large its chunks are, when old ones are kept or given
 * back, and how objects are sealed, aligned and freed. A test usually initializes the stack with
 * logging allocators, grows or seals objects, then compares the logged sizes and freed chunks with
 * figures worked out by hand. The log is a global that is reset before each fixture test. An
 * object under construction moves to a new chunk when it outgrows its own, so its address is final
 * only once it is sealed.
 */
#include "portability/obstack.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Records every chunk size asked for and every chunk given back.
struct chunk_log {
  // The sizes and chunks entries with the same index belong to one allocation; refused requests
  // leave no entry.
  std::vector<size_t> sizes;
  std::vector<void *> chunks;
  std::vector<void *> freed;
  bool refuse = false;
};
chunk_log log;

void *counting_alloc(size_t size) {
  if (log.refuse)
    return nullptr;
  void *chunk = std::malloc(size);
  log.sizes.push_back(size);
  log.chunks.push_back(chunk);
  return chunk;
}

void counting_free(void *chunk) {
  // Recorded before the block is freed; afterwards the pointer serves only for comparison.
  log.freed.push_back(chunk);
  std::free(chunk);
}

class Obstack : public ::testing::Test {
protected:
  void SetUp() override { log = chunk_log(); }
  void TearDown() override {
    // Releasing everything sets the chunk to null, so a test that has done so, or that initialized
    // only in a child process, has nothing left to release.
    if (stack.chunk)
      obstack_release(&stack, nullptr);
  }
  // Zero for either value asks for the default.
  void init(size_t chunk_size = 0, size_t alignment = 0) {
    obstack_initialize(&stack, chunk_size, alignment, counting_alloc, counting_free);
  }
  char *chunk_start() const { return reinterpret_cast<char *>(stack.chunk); }

  obstack stack{};
};

TEST_F(Obstack, DefaultsGiveOneChunkOf4064AndSixteenByteAlignment) {
  init();
  EXPECT_EQ(log.sizes, std::vector<size_t>{4064});
  EXPECT_EQ(stack.alignment_mask, 15u);
  EXPECT_EQ(stack.chunk_size, 4064u);
  EXPECT_EQ(stack.chunk->limit, chunk_start() + 4064);
  EXPECT_EQ(stack.chunk->previous, nullptr);
  // The first object starts after the chunk header, rounded up to a multiple of 16: adding 15 and
  // clearing the low four bits does the rounding.
  uintptr_t first =
      (reinterpret_cast<uintptr_t>(chunk_start()) + sizeof(obstack_chunk) + 15) & ~uintptr_t(15);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(obstack_current_base(&stack)), first);
  EXPECT_EQ(stack.chunk_limit, stack.chunk->limit);
  EXPECT_EQ(obstack_total_bytes(&stack), 4064u);
}

TEST_F(Obstack, SmallObjectGrowsIntoAnOrdinaryChunkAndKeepsTheOldOne) {
  init();
  // A sealed filler first, then an 80-byte object that ends at the limit.
  obstack_new_object(&stack, obstack_space_left(&stack) - 80);
  std::string text(80, 'x');
  for (int i = 0; i < 80; ++i)
    text[i] = char('a' + i % 26);
  obstack_append(&stack, text.data(), 80);
  ASSERT_EQ(obstack_space_left(&stack), 0u);
  obstack_chunk *old_chunk = stack.chunk;

  obstack_append_byte(&stack, '!');
  // 80 + 1 + 15 + 10 + 100 = 206 is below the chunk size.
  EXPECT_EQ(log.sizes, (std::vector<size_t>{4064, 4064}));
  EXPECT_TRUE(log.freed.empty());
  EXPECT_EQ(stack.chunk->previous, old_chunk);
  EXPECT_EQ(obstack_current_size(&stack), 81u);
  // The 80 bytes already written move along with the object, and the new byte follows them.
  EXPECT_EQ(std::string(static_cast<char *>(obstack_current_base(&stack)), 81), text + "!");
}

TEST_F(Obstack, LargeObjectGetsAnEighthPlus100AndLeavesNoEmptyChunks) {
  init();
  std::string big(40000, 'q');
  obstack_append(&stack, big.data(), big.size());
  // 0 + 40000 + 15 + 0 + 100; the first chunk held only this object.
  EXPECT_EQ(log.sizes, (std::vector<size_t>{4064, 40115}));
  EXPECT_EQ(log.freed, std::vector<void *>{log.chunks[0]});
  // Fewer than 100 bytes are left, so the 100-byte tail is sure to need another chunk.
  ASSERT_LT(obstack_space_left(&stack), 100u);

  std::string tail(100, 'r');
  obstack_append(&stack, tail.data(), tail.size());
  // The request is the current size, the added size, the alignment mask, an eighth of the current
  // size and 100. Here that is 40000 + 100 + 15 + 5000 + 100 = 45215.
  EXPECT_EQ(log.sizes, (std::vector<size_t>{4064, 40115, 40000 + 100 + 15 + 5000 + 100}));
  EXPECT_EQ(log.freed, (std::vector<void *>{log.chunks[0], log.chunks[1]}));
  EXPECT_EQ(stack.chunk->previous, nullptr);
  EXPECT_EQ(obstack_total_bytes(&stack), 45215u);
  EXPECT_EQ(std::string(static_cast<char *>(obstack_seal(&stack)), 40100), big + tail);
}

TEST_F(Obstack, SealedEmptyObjectKeepsItsChunkAlive) {
  init();
  // An empty object has the same address as the object that follows it. Only the flag tells that a
  // chunk which looks unused holds something, and without it growth would free the chunk and leave
  // this pointer dangling.
  char *empty = static_cast<char *>(obstack_seal(&stack));
  EXPECT_EQ(empty, obstack_current_base(&stack));
  EXPECT_TRUE(stack.maybe_empty_object);
  obstack_extend(&stack, 5000);
  EXPECT_TRUE(log.freed.empty());
  EXPECT_FALSE(stack.maybe_empty_object);
  EXPECT_TRUE(obstack_contains(&stack, empty));

  // Without the empty object the same growth frees the first chunk.
  obstack_release(&stack, nullptr);
  // The release has logged its own frees, which would spoil the count below.
  log = chunk_log();
  init();
  obstack_extend(&stack, 5000);
  EXPECT_EQ(log.freed.size(), 1u);
}

TEST_F(Obstack, SealAlignsAndClampsToTheChunkLimit) {
  init(4005, 16);
  char *base = static_cast<char *>(obstack_current_base(&stack));
  obstack_extend(&stack, 3);
  EXPECT_EQ(obstack_seal(&stack), base);
  // Three bytes are rounded up to 16, so the next object starts on the boundary.
  EXPECT_EQ(obstack_current_base(&stack), base + 16);

  // With the chunk on a 16-byte boundary, the object ends at offset 4001 and rounding up would
  // give 4016, past the limit at 4005. Sealing must stop at 4005, or the space left would come out
  // negative.
  obstack_extend(&stack, size_t(chunk_start() + 4001 - stack.next_free));
  // The next 16-byte boundary lies past the limit: stop at the limit.
  ASSERT_EQ(stack.next_free, chunk_start() + 4001);
  obstack_seal(&stack);
  EXPECT_EQ(stack.next_free, stack.chunk_limit);
  EXPECT_EQ(obstack_current_base(&stack), stack.chunk_limit);
  EXPECT_EQ(obstack_space_left(&stack), 0u);
}

TEST_F(Obstack, AppendForms) {
  init(0, 8);
  obstack_append_terminated(&stack, "abc", 3);
  obstack_append_byte(&stack, 'd');
  char *text = static_cast<char *>(obstack_seal(&stack));
  // The length is given because the text holds a zero byte in the middle, where a plain C string
  // would end.
  EXPECT_EQ(std::string(text, 5), std::string("abc\0d", 5));
  int marker = 0;
  obstack_append_pointer(&stack, &marker);
  obstack_append_pointer(&stack, nullptr);
  void **pointers = static_cast<void **>(obstack_seal(&stack));
  // The five bytes sealed before were padded to 8, which makes this address fit for pointers.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers) % 8, 0u);
  EXPECT_EQ(pointers[0], &marker);
  EXPECT_EQ(pointers[1], nullptr);
  char *copy = static_cast<char *>(obstack_copy_terminated(&stack, "xyz", 2));
  EXPECT_STREQ(copy, "xy");
  EXPECT_EQ(std::string(static_cast<char *>(obstack_copy_object(&stack, "123", 3)), 3), "123");
  EXPECT_EQ(log.sizes.size(), 1u);
}

TEST_F(Obstack, FreeToWithinAndAcrossChunks) {
  init();
  obstack_new_object(&stack, 16);
  char *second = static_cast<char *>(obstack_new_object(&stack, 32));
  obstack_new_object(&stack, 64);
  // Frees this object and whatever was added after it; the 16-byte object before it stays.
  obstack_free_to(&stack, second);
  EXPECT_EQ(obstack_current_base(&stack), second);
  EXPECT_EQ(stack.next_free, second);
  EXPECT_TRUE(log.freed.empty());

  // Two more chunks, then rewind into the first.
  obstack_new_object(&stack, 5000);
  obstack_new_object(&stack, 5000);
  ASSERT_EQ(log.sizes.size(), 3u);
  obstack_free_to(&stack, second);
  // Chunks are given back newest first until the one holding the address is reached.
  EXPECT_EQ(log.freed, (std::vector<void *>{log.chunks[2], log.chunks[1]}));
  EXPECT_EQ(stack.chunk, log.chunks[0]);
  EXPECT_EQ(stack.chunk_limit, chunk_start() + 4064);
  EXPECT_EQ(obstack_current_base(&stack), second);
  // After going back across chunks the stack can no longer tell whether an empty object was sealed
  // here, so the flag takes the cautious value.
  EXPECT_TRUE(stack.maybe_empty_object);
}

TEST_F(Obstack, ReleaseToNullFreesEveryChunk) {
  init();
  obstack_new_object(&stack, 5000);
  obstack_new_object(&stack, 9000);
  obstack_release(&stack, nullptr);
  EXPECT_EQ(log.freed.size(), log.chunks.size());
  EXPECT_EQ(stack.chunk, nullptr);
}

TEST_F(Obstack, ContainsCountsTheLimitButNotTheStart) {
  init();
  EXPECT_FALSE(obstack_contains(&stack, chunk_start()));
  EXPECT_TRUE(obstack_contains(&stack, chunk_start() + 1));
  // The limit counts because an empty object can be sealed exactly there. The start does not, as
  // the chunk header lies there.
  EXPECT_TRUE(obstack_contains(&stack, stack.chunk->limit));
  EXPECT_FALSE(obstack_contains(&stack, stack.chunk->limit + 1));
}

TEST_F(Obstack, ExtraArgumentFormPassesTheArgument) {
  // The callbacks are lambdas without captures, so they can reach the list only if it is static. A
  // size of 0 marks a free.
  static std::vector<std::pair<void *, size_t>> calls;
  int token = 0;
  obstack_initialize_with_argument(
      &stack, 100, 4,
      [](void *argument, size_t size) {
        calls.push_back({argument, size});
        return std::malloc(size);
      },
      [](void *argument, void *chunk) {
        calls.push_back({argument, 0});
        std::free(chunk);
      },
      &token);
  obstack_extend(&stack, 200);
  obstack_release(&stack, nullptr);
  // 0 + 200 + 3 + 0 + 100; the first chunk held only the object.
  std::vector<std::pair<void *, size_t>> expected{
      {&token, 100}, {&token, 303}, {&token, 0}, {&token, 0}};
  EXPECT_EQ(calls, expected);
}

using ObstackDeathTest = Obstack;

// Each statement runs in a child process, so neither the refusal flag nor the stack changes here.
// The three cases fail on the first chunk, on a growth chunk, and on a size sum where 10 +
// (SIZE_MAX - 5) wraps to 4.
TEST_F(ObstackDeathTest, ExhaustionPrintsAndExitsWithStatusOne) {
  EXPECT_EXIT(
      {
        log.refuse = true;
        init();
      },
      ::testing::ExitedWithCode(1), "^memory exhausted\n$");
  EXPECT_EXIT(
      {
        init();
        log.refuse = true;
        obstack_extend(&stack, 5000);
      },
      ::testing::ExitedWithCode(1), "^memory exhausted\n$");
  // A size that wraps around never reaches the allocator.
  EXPECT_EXIT(
      {
        init();
        obstack_extend(&stack, 10);
        obstack_extend(&stack, SIZE_MAX - 5);
      },
      ::testing::ExitedWithCode(1), "^memory exhausted\n$");
}

TEST_F(ObstackDeathTest, ReleasingAForeignAddressFreesThenAborts) {
  // The address lies in none of the chunks, so the search for it runs out and the call aborts. The
  // empty pattern accepts whatever is printed.
  EXPECT_EXIT(
      {
        init();
        static char foreign[8];
        obstack_release(&stack, foreign + 1);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

} // namespace
