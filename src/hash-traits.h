// Key descriptions for hash_table, hash_map and hash_set: how a key hashes,
// when two keys are equal, and which two key values are reserved to mark an
// empty slot and a deleted one. Each also serves directly as the descriptor
// of a hash_table whose entries are the keys themselves.
#pragma once

#include "portability/hashtab.h"

#include <cstdint>
#include <cstring>

using hashval_t = uint32_t;

// Integer keys of type T; EMPTY and DELETED can never be keys. The hash is
// the low 32 bits of the value.
template <typename T, T Empty, T Deleted> struct int_hash {
  static_assert(Empty != Deleted);
  using key_type = T;
  using value_type = T;
  using compare_type = T;
  // A zero-filled entry array is all empty only when the empty value is 0.
  static constexpr bool empty_zero_p = Empty == 0;

  static hashval_t hash(T value) { return hashval_t(value); }
  static bool equal(T a, T b) { return a == b; }
  static void mark_empty(T &value) { value = Empty; }
  static void mark_deleted(T &value) { value = Deleted; }
  static bool is_empty(T value) { return value == Empty; }
  static bool is_deleted(T value) { return value == Deleted; }
};

// Pointer keys compared by address: null is empty and the address 1 deleted.
// Objects are at least 8-byte aligned, so the low three bits carry nothing.
template <typename T> struct pointer_hash {
  using key_type = T *;
  using value_type = T *;
  using compare_type = T *;
  static constexpr bool empty_zero_p = true;

  static hashval_t hash(T *p) { return hashval_t(reinterpret_cast<uintptr_t>(p) >> 3); }
  static bool equal(T *a, T *b) { return a == b; }
  static void mark_empty(T *&p) { p = nullptr; }
  static void mark_deleted(T *&p) { p = reinterpret_cast<T *>(uintptr_t(1)); }
  static bool is_empty(T *p) { return p == nullptr; }
  static bool is_deleted(T *p) { return reinterpret_cast<uintptr_t>(p) == 1; }
};

// NUL-terminated string keys compared by contents; the table does not own
// or free them.
struct string_hash : pointer_hash<const char> {
  static hashval_t hash(const char *text) { return hashtab_hash_string(text); }
  static bool equal(const char *a, const char *b) { return std::strcmp(a, b) == 0; }
};
