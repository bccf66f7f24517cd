// A macro-heavy source made from fuzz bytes, each byte one choice: the
// shapes that random text seldom hits, for every preprocessor target. A
// few names are defined over and over, so invocations meet redefinitions
// of themselves; argument lists hold directives, _Pragma, push_macro and
// pop_macro that name the macro being called, nested invocations, and
// macros for __VA_OPT__ to ask about. Once the bytes run out every choice
// is the first one, which closes what is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pp_fuzz {

class macro_source {
public:
  macro_source(const std::uint8_t *data, std::size_t size) : m_next(data), m_end(data + size) {}

  std::string build() {
    while (m_next != m_end)
      line();
    return std::move(m_out);
  }

private:
  const std::uint8_t *m_next;
  const std::uint8_t *m_end;
  std::string m_out;

  static constexpr const char *names[] = {"F", "G", "V", "O", "E"};
  // Parameter lists, and the parameter names each makes usable.
  static constexpr const char *lists[] = {"", "()", "(a)", "(a,b)", "(...)", "(a,...)"};
  static constexpr unsigned max_depth = 6;

  unsigned pick(unsigned count) { return m_next == m_end ? 0 : *m_next++ % count; }
  const char *name() { return names[pick(std::size(names))]; }

  void line() {
    switch (pick(6)) {
    case 0:
    case 1:
      definition(name());
      break;
    case 2:
    case 3:
      invocation(name(), 0);
      m_out += '\n';
      break;
    default:
      directive(name());
      break;
    }
  }

  void definition(const char *defined) {
    const unsigned list = pick(std::size(lists));
    m_out += "#define ";
    m_out += defined;
    m_out += lists[list];
    for (unsigned pieces = pick(6); pieces--;)
      body_piece(list);
    m_out += '\n';
  }

  void body_piece(unsigned list) {
    const bool variadic = list >= 4;
    const char *parameter = list == 2 || list == 3 || list == 5 ? "a" : "1";
    const char *last = variadic ? "__VA_ARGS__" : list == 3 ? "b" : parameter;
    m_out += ' ';
    switch (pick(12)) {
    case 0:
      m_out += parameter;
      break;
    case 1:
      m_out += last;
      break;
    case 2:
      m_out += list ? std::string("#") + last : "x";
      break;
    case 3:
      m_out += std::string("x ## ") + last;
      break;
    case 4:
      m_out += variadic ? "__VA_OPT__(" + std::string(parameter) + ")" : "(";
      break;
    case 5:
      m_out += variadic ? "__VA_OPT__(__VA_ARGS__ ## y)" : ")";
      break;
    case 6:
      m_out += variadic ? "#__VA_OPT__(a __VA_ARGS__)" : ",";
      break;
    case 7:
      m_out += std::string(name()) + "(";
      break;
    default:
      m_out += name();
      break;
    }
  }

  // A directive line, or the _Pragma operator, that names NAME.
  void directive(const char *called) {
    const std::string quoted = std::string("\"") + called + "\"";
    switch (pick(6)) {
    case 0:
      m_out += "#undef " + std::string(called) + "\n";
      break;
    case 1:
      m_out += "#pragma push_macro(" + quoted + ")\n";
      break;
    case 2:
      m_out += "#pragma pop_macro(" + quoted + ")\n";
      break;
    case 3:
      m_out += std::string("_Pragma(\"") + (pick(2) ? "push" : "pop") + "_macro(\\\"" + called +
               "\\\")\")";
      break;
    default:
      definition(called);
      break;
    }
  }

  void invocation(const char *called, unsigned depth) {
    m_out += called;
    m_out += '(';
    for (unsigned count = pick(4), i = 0; i < count; i++) {
      if (i)
        m_out += ',';
      argument(called, depth);
    }
    // Now and then the list stays open to the end of the input.
    if (pick(16) != 15)
      m_out += ')';
  }

  void argument(const char *called, unsigned depth) {
    for (unsigned items = pick(5); items--;) {
      switch (pick(9)) {
      case 0:
        m_out += " 1";
        break;
      case 1:
        m_out += " O";
        break;
      case 2:
      case 3:
        if (depth < max_depth) {
          m_out += ' ';
          invocation(name(), depth + 1);
        }
        break;
      case 4:
      case 5:
        if (m_out.back() != '\n')
          m_out += '\n';
        directive(called);
        break;
      case 6:
        if (depth < max_depth) {
          m_out += " (";
          argument(called, depth + 1);
          m_out += ')';
        }
        break;
      case 7:
        m_out += '\n';
        break;
      default:
        m_out += ' ';
        m_out += name();
        break;
      }
    }
  }
};

// Whether TEXT, the bytes after a target's option bytes, asks for a built
// source: its first byte has the high bit set, so seeds written as ASCII
// text keep their meaning.
inline bool source_is_built(const std::uint8_t *text, std::size_t size) {
  return size && (text[0] & 0x80);
}

// The source a target reads: TEXT itself, or the source built from the
// bytes after its first, held in BUILT.
inline std::string_view chosen_source(const std::uint8_t *text, std::size_t size,
                                      std::string &built) {
  if (!source_is_built(text, size))
    return {reinterpret_cast<const char *>(text), size};
  built = macro_source(text + 1, size - 1).build();
  return built;
}

} // namespace pp_fuzz
