// MD5 message digests (RFC 1321) over a buffer, over pieces fed one after
// another, or over a whole stream. The preprocessor fingerprints the files
// it records for precompiled headers with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr size_t md5_digest_size = 16;

struct md5_context {
  // The chaining words A, B, C and D.
  uint32_t a, b, c, d;
  // The message bytes fed so far, a 64-bit count kept as two words.
  uint32_t total_low, total_high;
  // Bytes waiting in the buffer for a whole block.
  uint32_t waiting;
  alignas(4) unsigned char buffer[128];
};

void md5_context_init(md5_context *context);

// Compresses whole 64-byte blocks; `length` is a multiple of 64.
void md5_feed_blocks(const void *data, size_t length, md5_context *context);

// Adds bytes of any length.
void md5_feed(const void *data, size_t length, md5_context *context);

// Pads the message, writes its 16-byte digest and returns `digest`.
void *md5_finish(md5_context *context, void *digest);

// Writes the 16 bytes of the current chaining words and returns `digest`.
void *md5_context_digest(const md5_context *context, void *digest);

// The digest of `length` bytes; returns `digest`.
void *md5_of_buffer(const char *data, size_t length, void *digest);

// The digest of everything left in the stream: 0 on success, 1 when the
// stream reports a read error (no digest is written then). The stream is
// neither opened nor closed here.
int md5_of_stream(FILE *stream, void *digest);
