// The demangler's fixed tables: operator codes, builtin types and the
// standard abbreviations. Lengths are computed, and the operator table's
// order, which the reader's bisection relies on, is checked at compile time.
#pragma once

#include "portability/demangle-tree.h"

#include <array>
#include <string_view>

namespace demangle_tables_detail {

// Builds three constant tables through small helpers that measure every string, so no length is
// typed by hand and a null string counts as 0. Operators are found by their two-letter code, so
// their order matters and is checked during compilation. Builtins are found by position, first by
// letter and then through `builtin_index`, so their order is the key itself. Abbreviations are
// matched by a one-letter code and carry a short form, a full form and a bare class name.
constexpr int length_of(const char *text) {
  return text ? int(std::string_view(text).size()) : 0;
}

// Taking the code as an array of three characters makes the compiler reject any literal that is
// not two letters plus its NUL. A trailing space in the spelling counts towards its length, so
// "delete " has length 7.
constexpr operator_entry op(const char (&code)[3], const char *spelling, int operands) {
  return {{code[0], code[1], 0}, spelling, length_of(spelling), operands};
}

constexpr builtin_type_entry builtin(const char *name, const char *java_name, literal_style style) {
  return {name, length_of(name), java_name, length_of(java_name), style};
}

// Fills the place of a letter that names no builtin. Users recognise it by the null name; the
// style is only a filler.
constexpr builtin_type_entry no_builtin() {
  return {nullptr, 0, nullptr, 0, as_is};
}

constexpr builtin_type_entry same_in_java(const char *name, literal_style style) {
  return builtin(name, name, style);
}

// A null `last_name` yields length 0, as for 't', which names a namespace and so has no class name
// to give.
constexpr std_abbreviation_entry abbreviation(char code, const char *short_form,
                                              const char *full_form, const char *last_name) {
  return {code,      short_form,          length_of(short_form), full_form, length_of(full_form),
          last_name, length_of(last_name)};
}

} // namespace demangle_tables_detail

// Sorted by code in byte order (upper case before lower case).
inline constexpr std::array<operator_entry, 73> demangle_operators = [] {
  using demangle_tables_detail::op;
  // A new entry goes at its sorted place and the array size grows with it. Upper case sorts first,
  // so "aS" stands before "aa". If the size were raised without adding an entry, the last one
  // would have an all-NUL code, which sorts below "tw" and fails the order check.
  return std::array<operator_entry, 73>{{
      op("aN", "&=", 2),
      op("aS", "=", 2),
      op("aa", "&&", 2),
      op("ad", "&", 1),
      op("an", "&", 2),
      op("at", "alignof ", 1),
      op("aw", "co_await ", 1),
      op("az", "alignof ", 1),
      op("cc", "const_cast", 2),
      op("cl", "()", 2),
      op("cm", ",", 2),
      op("co", "~", 1),
      op("dV", "/=", 2),
      op("dX", "[...]=", 3),
      op("da", "delete[] ", 1),
      op("dc", "dynamic_cast", 2),
      op("de", "*", 1),
      op("di", "=", 2),
      op("dl", "delete ", 1),
      op("ds", ".*", 2),
      op("dt", ".", 2),
      op("dv", "/", 2),
      op("dx", "]=", 2),
      op("eO", "^=", 2),
      op("eo", "^", 2),
      op("eq", "==", 2),
      op("fL", "...", 3),
      op("fR", "...", 3),
      op("fl", "...", 2),
      op("fr", "...", 2),
      op("ge", ">=", 2),
      op("gs", "::", 1),
      op("gt", ">", 2),
      op("ix", "[]", 2),
      op("lS", "<<=", 2),
      op("le", "<=", 2),
      op("li", "operator\"\" ", 1),
      op("ls", "<<", 2),
      op("lt", "<", 2),
      op("mI", "-=", 2),
      op("mL", "*=", 2),
      op("mi", "-", 2),
      op("ml", "*", 2),
      op("mm", "--", 1),
      op("na", "new[]", 3),
      op("ne", "!=", 2),
      op("ng", "-", 1),
      op("nt", "!", 1),
      op("nw", "new", 3),
      op("nx", "noexcept", 1),
      op("oR", "|=", 2),
      op("oo", "||", 2),
      op("or", "|", 2),
      op("pL", "+=", 2),
      op("pl", "+", 2),
      op("pm", "->*", 2),
      op("pp", "++", 1),
      op("ps", "+", 1),
      op("pt", "->", 2),
      op("qu", "?", 3),
      op("rM", "%=", 2),
      op("rS", ">>=", 2),
      op("rc", "reinterpret_cast", 2),
      op("rm", "%", 2),
      op("rs", ">>", 2),
      op("sP", "sizeof...", 1),
      op("sZ", "sizeof...", 1),
      op("sc", "static_cast", 2),
      op("ss", "<=>", 2),
      op("st", "sizeof ", 1),
      op("sz", "sizeof ", 1),
      op("tr", "throw", 0),
      op("tw", "throw ", 1),
  }};
}();

// Compares each neighbouring pair, which is enough to prove the whole order. The comparison is
// strict, so a duplicate code is refused as well as a misplaced one.
constexpr bool operator_codes_strictly_sorted() {
  for (size_t i = 1; i < demangle_operators.size(); ++i) {
    // The length 2 is given explicitly so that the closing NUL stays out of the comparison.
    std::string_view before(demangle_operators[i - 1].code, 2),
        after(demangle_operators[i].code, 2);
    if (!(before < after))
      return false;
  }
  return true;
}
static_assert(operator_codes_strictly_sorted(), "the reader bisects the operator table");
// Pins "li" to index 36: its spelling is 8 letters, two quotes and a space, 11 in all. Adding or
// removing an entry ahead of it shifts the index and stops the build here.
static_assert(demangle_operators[36].spelling_length == 11, "the literal operator");

// Index of the builtin of a 'D' code; the first 26 entries are indexed by the
// mangled letter minus 'a'.
enum builtin_index : int {
  // Letters 'a' to 'z' take 0 to 25, so the first named index is 26 and the last,
  // `builtin_bfloat16`, is 35, the final element of the 36.
  builtin_decimal32 = 26,
  builtin_decimal64,
  builtin_decimal128,
  builtin_half,
  builtin_char8,
  builtin_char16,
  builtin_char32,
  builtin_nullptr,
  builtin_float_n,
  builtin_bfloat16,
};

// Position is meaning here: 'i' minus 'a' is 8, which is "int", and 'w' gives 22, "wchar_t". Empty
// letters therefore keep their place, and from 26 on the entries follow `builtin_index` one for
// one.
inline constexpr std::array<builtin_type_entry, 36> demangle_builtins = [] {
  using namespace demangle_tables_detail;
  // Nothing checks this order during compilation. An entry left out would still compile, shifting
  // those after it and leaving a nameless one at the end. The Java names may differ from the C++
  // ones, as "byte" does for "char", and may repeat, as "long" does for both "long" and "long
  // long".
  return std::array<builtin_type_entry, 36>{{
      builtin("signed char", "signed char", as_is),
      builtin("bool", "boolean", boolean),
      builtin("char", "byte", as_is),
      builtin("double", "double", floating),
      builtin("long double", "long double", floating),
      builtin("float", "float", floating),
      builtin("__float128", "__float128", floating),
      builtin("unsigned char", "unsigned char", as_is),
      builtin("int", "int", signed_int),
      builtin("unsigned int", "unsigned", unsigned_int),
      no_builtin(), // k
      builtin("long", "long", signed_long),
      builtin("unsigned long", "unsigned long", unsigned_long),
      builtin("__int128", "__int128", as_is),
      builtin("unsigned __int128", "unsigned __int128", as_is),
      no_builtin(), // p
      no_builtin(), // q
      no_builtin(), // r
      builtin("short", "short", as_is),
      builtin("unsigned short", "unsigned short", as_is),
      no_builtin(), // u, the vendor type
      builtin("void", "void", void_type),
      builtin("wchar_t", "char", as_is),
      builtin("long long", "long", signed_long_long),
      builtin("unsigned long long", "unsigned long long", unsigned_long_long),
      builtin("...", "...", as_is),
      same_in_java("decimal32", as_is),
      same_in_java("decimal64", as_is),
      same_in_java("decimal128", as_is),
      same_in_java("half", floating),
      same_in_java("char8_t", as_is),
      same_in_java("char16_t", as_is),
      same_in_java("char32_t", as_is),
      same_in_java("decltype(nullptr)", as_is),
      same_in_java("_Float", floating),
      same_in_java("std::bfloat16_t", floating),
  }};
}();

// Searched in this order.
inline constexpr std::array<std_abbreviation_entry, 7> demangle_abbreviations = [] {
  using demangle_tables_detail::abbreviation;
  // `last_name` is the class's own name without scope or arguments, so it follows the full form:
  // 's' is short for "std::string", but its class is "basic_string". Where both forms are equal,
  // as for 'a' and 'b', choosing the verbose form changes nothing.
  return std::array<std_abbreviation_entry, 7>{{
      abbreviation('t', "std", "std", nullptr),
      abbreviation('a', "std::allocator", "std::allocator", "allocator"),
      abbreviation('b', "std::basic_string", "std::basic_string", "basic_string"),
      abbreviation('s', "std::string",
                   "std::basic_string<char, std::char_traits<char>, std::allocator<char> >",
                   "basic_string"),
      abbreviation('i', "std::istream", "std::basic_istream<char, std::char_traits<char> >",
                   "basic_istream"),
      abbreviation('o', "std::ostream", "std::basic_ostream<char, std::char_traits<char> >",
                   "basic_ostream"),
      abbreviation('d', "std::iostream", "std::basic_iostream<char, std::char_traits<char> >",
                   "basic_iostream"),
  }};
}();
