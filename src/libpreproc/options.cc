// The options block's defaults, its language presets and the lookup of its
// fields by name, all expanded from cpp-options.def and cpp-languages.def.

#include "libpreproc/internal.h"

#include "wox-assert.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The position of an entry is its language number: cpp_language_by_name returns it and
// cpp_set_language indexes with it.
constexpr cpp_language_info cpp_languages[CPP_LANGUAGE_COUNT] = {
#define CPP_LANGUAGE(NAME, WORD, VERSION) {#NAME, WORD, VERSION},
#include "libpreproc/include/cpp-languages.def"
};

// The match is exact and case-sensitive. The -1 for an unknown name must not be passed on to
// cpp_set_language, which asserts a valid index.
int cpp_language_by_name(const char *name) {
  for (int i = 0; i < CPP_LANGUAGE_COUNT; i++)
    if (std::strcmp(cpp_languages[i].name, name) == 0)
      return i;
  return -1;
}

namespace {

// The field table pastes type_of_ onto the TYPE column of cpp-options.def, so each type word used
// there needs a constant of that name here.
constexpr cpp_option_type type_of_flag = cpp_option_type::flag;
constexpr cpp_option_type type_of_u8 = cpp_option_type::u8;
constexpr cpp_option_type type_of_i8 = cpp_option_type::i8;
constexpr cpp_option_type type_of_i32 = cpp_option_type::i32;
constexpr cpp_option_type type_of_u64 = cpp_option_type::u64;
constexpr cpp_option_type type_of_size = cpp_option_type::size;
constexpr cpp_option_type type_of_string = cpp_option_type::string;

// The language bits, in field order; -1 for fields no language presets.
constexpr int field_language_bits[] = {
#define CPP_OPTION(TYPE, NAME, DEFAULT, BIT) BIT,
#define CPP_DEPS_BEGIN()
#define CPP_DEPS_OPTION(TYPE, NAME, DEFAULT)
#define CPP_DEPS_END()
#include "libpreproc/include/cpp-options.def"
};

// Every language bit presets exactly one field and bits 0 to 27 are all
// used, so the language copy moves exactly 28 bits.
constexpr unsigned language_bit_count = 28;
// Counts how many fields claim each bit. The upper bound is tested before the bit is used as an
// index, and negative entries are skipped as fields without a preset. A duplicate or forgotten bit
// in cpp-options.def thus stops the build.
constexpr bool language_bits_cover_the_word() {
  unsigned seen[language_bit_count] = {};
  for (int bit : field_language_bits) {
    if (bit >= int(language_bit_count))
      return false;
    if (bit >= 0)
      seen[bit]++;
  }
  for (unsigned n : seen)
    if (n != 1)
      return false;
  return true;
}
static_assert(language_bits_cover_the_word());

// A bit above 27 in a language's word would belong to no field, and cpp_set_language would
// silently drop it.
constexpr bool language_words_fit() {
  for (const cpp_language_info &language : cpp_languages)
    if (language.word >> language_bit_count)
      return false;
  return true;
}

} // namespace

static_assert(CPP_LANGUAGE_COUNT == 30);
static_assert(language_words_fit());

// Each row ties a name to a type and a byte offset within the whole options block. Nested
// dependency options get a "deps." prefix and the sum of two offsets, so the accessors below treat
// them like any other field.
const cpp_option_field cpp_option_fields[] = {
#define CPP_OPTION(TYPE, NAME, DEFAULT, BIT)                                                       \
  {#NAME, type_of_##TYPE, offsetof(cpp_option_block, NAME), BIT},
#define CPP_DEPS_BEGIN()
#define CPP_DEPS_OPTION(TYPE, NAME, DEFAULT)                                                       \
  {"deps." #NAME, type_of_##TYPE,                                                                  \
   offsetof(cpp_option_block, deps) + offsetof(cpp_deps_options, NAME), -1},
#define CPP_DEPS_END()
#include "libpreproc/include/cpp-options.def"
};
const std::size_t cpp_option_field_count = sizeof cpp_option_fields / sizeof cpp_option_fields[0];

// Returns a pointer into the static table, which the caller must not free, or null for an unknown
// name. Dependency options are found only with their "deps." prefix.
const cpp_option_field *cpp_find_option_field(const char *name) {
  for (const cpp_option_field &field : cpp_option_fields)
    if (std::strcmp(field.name, name) == 0)
      return &field;
  return nullptr;
}

// The definition file is expanded into one assignment per field. Since preset fields are skipped,
// a new block is complete only after cpp_set_language has run on it as well.
void _cpp_set_option_defaults(cpp_option_block *block) {
  // Language-preset fields are left alone: cpp_set_language owns them.
#define CPP_OPTION(TYPE, NAME, DEFAULT, BIT)                                                       \
  if (BIT < 0)                                                                                     \
    block->NAME = DEFAULT;
// The dependency options have no language bits, so their defaults are assigned unconditionally.
#define CPP_DEPS_BEGIN()
#define CPP_DEPS_OPTION(TYPE, NAME, DEFAULT) block->deps.NAME = DEFAULT;
#define CPP_DEPS_END()
#include "libpreproc/include/cpp-options.def"
}

namespace {

// The bit is a template parameter so that a field without one compiles to nothing. The discarded
// branch is not instantiated, which lets string fields pass through although a number could not be
// assigned to them.
template <int Bit, typename Field> void preset_from_language(Field &field, std::uint32_t word) {
  if constexpr (Bit >= 0)
    field = (word >> Bit) & 1;
}

} // namespace

// Overwrites every preset field, including any set individually before, so single options have to
// be applied after the language. Fields without a language bit keep their values, apart from the
// language number itself.
void cpp_set_language(cpp_preprocessor *reader, std::int32_t language) {
  wox_assert(language >= 0 && language < CPP_LANGUAGE_COUNT);
  const std::uint32_t word = cpp_languages[language].word;
  cpp_option_block *block = &reader->opts;
  block->language = language;
#define CPP_OPTION(TYPE, NAME, DEFAULT, BIT) preset_from_language<BIT>(block->NAME, word);
#define CPP_DEPS_BEGIN()
#define CPP_DEPS_OPTION(TYPE, NAME, DEFAULT)
#define CPP_DEPS_END()
#include "libpreproc/include/cpp-options.def"
}

namespace {

// T must be the type that field.type stands for, as nothing here checks it; the switches below
// pair the two.
template <typename T> T &field_in(cpp_option_block *block, const cpp_option_field &field) {
  return *reinterpret_cast<T *>(reinterpret_cast<char *>(block) + field.offset);
}

template <typename T> T field_in(const cpp_option_block *block, const cpp_option_field &field) {
  return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(block) + field.offset);
}

// A decimal number within [LOW, HIGH].
bool parse_number(const char *text, long long low, unsigned long long high, long long *out) {
  if (!*text)
    return false;
  char *end;
  // The conversions set errno on overflow but do not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  long long value;
  if (*text == '-') {
    value = std::strtoll(text, &end, 10);
  } else {
    unsigned long long u = std::strtoull(text, &end, 10);
    if (u > high)
      return false;
    // Values above the signed maximum come out negative here. That matters only for the 64-bit
    // callers, which use this function as a check and convert the text again.
    value = static_cast<long long>(u);
  }
  // Leftover characters make the number invalid: "12x" stops at the x, and a lone "-" stops at its
  // start. A negative number needs only the lower bound tested.
  if (*end || errno == ERANGE || (*text == '-' && value < low))
    return false;
  *out = value;
  return true;
}

} // namespace

// Returns false and leaves the block unchanged when TEXT does not suit the field's type.
bool cpp_set_option_field(cpp_option_block *block, const cpp_option_field &field,
                          const char *text) {
  long long n;
  switch (field.type) {
  case cpp_option_type::flag:
    if (std::strcmp(text, "0") != 0 && std::strcmp(text, "1") != 0)
      return false;
    field_in<bool>(block, field) = *text == '1';
    return true;
  case cpp_option_type::u8:
    if (!parse_number(text, 0, UINT8_MAX, &n))
      return false;
    field_in<std::uint8_t>(block, field) = std::uint8_t(n);
    return true;
  case cpp_option_type::i8:
    if (!parse_number(text, INT8_MIN, INT8_MAX, &n))
      return false;
    field_in<std::int8_t>(block, field) = std::int8_t(n);
    return true;
  case cpp_option_type::i32:
    if (!parse_number(text, INT32_MIN, INT32_MAX, &n))
      return false;
    field_in<std::int32_t>(block, field) = std::int32_t(n);
    return true;
  case cpp_option_type::u64:
    // The lower bound already refuses "-1"; this test also refuses "-0", which the narrower types
    // accept.
    if (*text == '-' || !parse_number(text, 0, UINT64_MAX, &n))
      return false;
    field_in<std::uint64_t>(block, field) = std::uint64_t(std::strtoull(text, nullptr, 10));
    return true;
  case cpp_option_type::size:
    if (*text == '-' || !parse_number(text, 0, SIZE_MAX, &n))
      return false;
    field_in<std::size_t>(block, field) = std::size_t(std::strtoull(text, nullptr, 10));
    return true;
  case cpp_option_type::string:
    // Only the pointer is stored, so TEXT must outlive the block's use of it. The word "null"
    // clears the field and therefore cannot be set as a value.
    field_in<const char *>(block, field) = std::strcmp(text, "null") == 0 ? nullptr : text;
    return true;
  }
  return false;
}

// Writes the bare value with no name or newline. Numbers and flags print in a form
// cpp_set_option_field accepts, but a null string prints as "(null)", which would be read back as
// ordinary text.
void cpp_print_option_field(std::FILE *out, const cpp_option_block *block,
                            const cpp_option_field &field) {
  switch (field.type) {
  case cpp_option_type::flag:
    std::fprintf(out, "%d", field_in<bool>(block, field) ? 1 : 0);
    break;
  case cpp_option_type::u8:
    std::fprintf(out, "%u", unsigned(field_in<std::uint8_t>(block, field)));
    break;
  case cpp_option_type::i8:
    std::fprintf(out, "%d", int(field_in<std::int8_t>(block, field)));
    break;
  case cpp_option_type::i32:
    std::fprintf(out, "%d", int(field_in<std::int32_t>(block, field)));
    break;
  case cpp_option_type::u64:
    std::fprintf(out, "%llu", static_cast<unsigned long long>(field_in<std::uint64_t>(block, field)));
    break;
  case cpp_option_type::size:
    std::fprintf(out, "%zu", field_in<std::size_t>(block, field));
    break;
  case cpp_option_type::string: {
    const char *text = field_in<const char *>(block, field);
    std::fputs(text ? text : "(null)", out);
    break;
  }
  }
}
