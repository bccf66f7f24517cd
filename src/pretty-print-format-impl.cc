// Formatting phases 1 and 2: a format string is split into slots of literal
// text and argument directives, then each argument is converted into a
// token list. Printing (phase 3) comes later, so that one message can be
// rendered by different token printers and quoted text can gain links.
#include "pretty-print-format-impl.h"

#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "pretty-print-markup.h"
#include "string-slice.h"

#include <cstring>

// Formatting levels.

pp_formatted_chunks *output_buffer::push_formatted_chunks() {
  // The level is carved from the same obstack that later holds its lists and tokens, so it lies
  // below them and one release can drop them together.
  auto *level = static_cast<pp_formatted_chunks *>(
      allocate_object(&m_chunk_obstack, sizeof(pp_formatted_chunks)));
  level->m_prev = m_cur_formatted_chunks;
  // With each slot null, a new level already reads as empty to the loops that stop at the first
  // null slot.
  memset(level->m_args, 0, sizeof level->m_args);
  m_cur_formatted_chunks = level;
  return level;
}

// Levels close in the reverse order of opening. Freeing back to the level also releases what was
// put on the chunk obstack after it, its token lists included. Destructors are not run here, so
// the lists have to be deleted beforehand, as pp_output_formatted_text does.
void output_buffer::pop_formatted_chunks() {
  pp_formatted_chunks *level = m_cur_formatted_chunks;
  wox_assert(level);
  m_cur_formatted_chunks = level->m_prev;
  obstack_free_to(&m_chunk_obstack, level);
}

// Puts the text into the first null slot as a list of one token. The text is borrowed, not copied,
// so it must outlive that list, and OB must have no growing object when the list is allocated.
void pp_formatted_chunks::append_literal(obstack *ob, const char *text) {
  int i = 0;
  while (m_args[i])
    i++;
  // The new null terminator needs a slot too: with 60 slots, i can be at most 58, which leaves
  // slot 59 for the null.
  wox_assert(i + 1 < max_slots);
  pp_token_list *list = new (ob) pp_token_list(ob);
  list->push_back<pp_token_text>(maybe_owned_text::borrowed(text));
  m_args[i] = list;
  m_args[i + 1] = nullptr;
}

// Stops at the first null slot, or at the end of the array if there is none.
void pp_formatted_chunks::dump(FILE *out, int indent) const {
  for (int i = 0; i < max_slots && m_args[i]; i++) {
    fprintf(out, "%*s%i: ", indent, "", i);
    m_args[i]->dump(out);
  }
}

// Phase 1.

// A broken format is a program error; these name the phase in the report.
#define phase_1_assert(EXPR)                                                                       \
  ((EXPR) ? (void)0 : report_assertion_failure(__FILE__, __LINE__, "format_phase_1"))
#define phase_2_assert(EXPR)                                                                       \
  ((EXPR) ? (void)0 : report_assertion_failure(__FILE__, __LINE__, "format_phase_2"))

// Reads a decimal number at *P and moves past it; the value saturates well
// above any valid argument number.
static unsigned read_number(const char *&p) {
  unsigned n = 0;
  while (is_digit_char(*p)) {
    // Digits beyond the cap are still consumed, so the caller always lands on the character after
    // the number: "123456$" gives 1234 and stops at the '$'.
    if (n < 1000)
      n = n * 10 + (*p - '0');
    p++;
  }
  return n;
}

// Walks the format once, growing text on the chunk obstack and sealing it into a token wherever a
// marker or directive interrupts it. For "a %qs b" the slots become "a ", "qs" and " b", and
// formatters[0] points at slot 1. No variadic argument is read here, because numbered directives
// may name them out of order.
void format_phase_1(text_printer *pp, format_call_info *info, pp_formatter_table &formatters) {
  output_buffer *buffer = pp->m_buffer;
  obstack *ob = &buffer->m_chunk_obstack;
  pp_formatted_chunks *level = buffer->push_formatted_chunks();
  pp_token_list **slots = level->get_token_lists();
  // The caller passes the table uninitialised, and phase 2 takes the first null entry as the end
  // of the arguments.
  for (auto &f : formatters)
    f = nullptr;

  int slot = 0;
  slots[0] = new (ob) pp_token_list(ob);
  pp_token_list *literal = slots[0];
  unsigned next_unnumbered = 0;
  // A format uses either numbered or unnumbered directives; once one style is seen, a directive of
  // the other is refused.
  bool any_numbered = false, any_unnumbered = false;
  int directives = 0;

  for (const char *p = info->m_format_spec; *p;) {
    if (*p != '%') {
      // Copy the run of plain text at once.
      const char *run = p;
      while (*p && *p != '%')
        p++;
      if (pp->m_show_control_pictures)
        obstack_append_showing_controls(ob, run, p - run);
      else
        obstack_append(ob, run, p - run);
      continue;
    }
    p++;
    switch (*p) {
    case '\0':
      phase_1_assert(!"format ends with a lone %");
      break;
    // The byte joins the pending text without sealing it, so "50%% done" stays one token.
    case '%':
      obstack_append_byte(ob, '%');
      p++;
      continue;
    // The pending text has to be sealed before the marker is pushed, or the words before the quote
    // would end up after it. The other markers below follow the same order.
    case '<':
      literal->push_back_obstack_text(ob);
      literal->push_back<pp_token_begin_quote>();
      p++;
      continue;
    case '>':
    case '\'':
      literal->push_back_obstack_text(ob);
      literal->push_back<pp_token_end_quote>();
      p++;
      continue;
    case 'R':
      literal->push_back_obstack_text(ob);
      literal->push_back<pp_token_end_color>();
      p++;
      continue;
    case '}':
      literal->push_back_obstack_text(ob);
      literal->push_back<pp_token_end_url>();
      p++;
      continue;
    // Uses the error number stored in the call info and takes no variadic argument, so it gets no
    // slot of its own.
    case 'm': {
      const char *text = errno_message(info->m_err_no);
      obstack_append(ob, text, strlen(text));
      p++;
      continue;
    }
    default:
      break;
    }

    // An argument directive.
    literal->push_back_obstack_text(ob);
    directives++;
    // At most 29 directives pass. The last would take slot 57 and the text after it slot 58, which
    // leaves slot 59 for the terminating null.
    phase_1_assert(directives < max_format_arguments);
    slot++;
    // Allocating on the obstack is allowed only while no object is growing, which the seal just
    // above ensures.
    pp_token_list *arg = new (ob) pp_token_list(ob);
    slots[slot] = arg;

    unsigned index;
    bool numbered = false;
    if (is_digit_char(*p)) {
      const unsigned n = read_number(p);
      phase_1_assert(*p == '$');
      p++;
      phase_1_assert(!any_unnumbered);
      any_numbered = numbered = true;
      index = n - 1; // 0 wraps around and is refused below
    } else {
      phase_1_assert(!any_numbered);
      any_unnumbered = true;
      index = next_unnumbered++;
    }
    phase_1_assert(index < max_format_arguments);
    // An argument can be converted only once, since reading it moves the va_list on; a second
    // directive with the same number is refused.
    phase_1_assert(!formatters[index]);
    // The table keeps the address of the slot, not the list in it, so that phase 2 can swap the
    // directive's list for the converted one.
    formatters[index] = &slots[slot];

    // The test for the end of the string is needed because strchr also finds the terminating null.
    // The argument number is not copied, so "%2$qd" is stored as "qd".
    while (*p && strchr("qwlzt+#", *p))
      obstack_append_byte(ob, *p++);
    phase_1_assert(*p != '\0');
    const char conversion = *p++;
    obstack_append_byte(ob, conversion);

    // A precision is accepted only for strings, as ".Ns" or ".*s". The second form consumes two
    // arguments, so two table entries must point at this one slot.
    if (conversion == '.') {
      if (is_digit_char(*p)) {
        while (is_digit_char(*p))
          obstack_append_byte(ob, *p++);
        phase_1_assert(*p == 's');
        obstack_append_byte(ob, *p++);
      } else {
        phase_1_assert(*p == '*');
        obstack_append_byte(ob, *p++);
        // In "%2$.*1$s" the string is argument 2, so index is 1; the precision number 1 must equal
        // it, and formatters[0] gets the slot as well.
        if (numbered) {
          // The precision is the argument numbered just before the string.
          phase_1_assert(is_digit_char(*p));
          const unsigned precision = read_number(p);
          phase_1_assert(*p == '$');
          p++;
          phase_1_assert(precision == index);
          phase_1_assert(precision != 0);
          formatters[precision - 1] = &slots[slot];
        } else {
          phase_1_assert(!is_digit_char(*p));
          // Here the directive's own index belongs to the precision, and the string takes the next
          // one: a leading "%.*s" fills entries 0 and 1.
          const unsigned string_index = next_unnumbered++;
          phase_1_assert(string_index < max_format_arguments);
          formatters[string_index] = &slots[slot];
        }
        phase_1_assert(*p == 's');
        obstack_append_byte(ob, *p++);
      }
    }

    // The whole directive becomes the single text token that phase 2 expects to find in the slot.
    arg->push_back_obstack_text(ob);

    // A text slot is opened only if something follows. In "%s%s" the list between the two
    // directives exists but stays empty, which keeps directives on odd slots.
    if (*p) {
      slot++;
      literal = new (ob) pp_token_list(ob);
      slots[slot] = literal;
    } else {
      literal = nullptr;
    }
  }

  if (literal)
    literal->push_back_obstack_text(ob);
  slots[slot + 1] = nullptr;
}

// Phase 2.

namespace {

// The built-in conversions ignore plus and hash; these are only handed on to the client's format
// decoder.
struct directive_flags {
  bool quoted = false, plus = false, hash = false, wide = false;
  format_size size = format_size::none;
};

// Parses the flag letters at the start of SPEC and returns the conversion.
const char *parse_flags(const char *spec, directive_flags &flags) {
  // Flags may come in any order. In the switch, "continue" moves to the next letter, while the
  // default case falls out to the "break" that ends the loop.
  for (;; spec++) {
    switch (*spec) {
    case 'q':
      phase_2_assert(!flags.quoted);
      flags.quoted = true;
      continue;
    case '+':
      phase_2_assert(!flags.plus);
      flags.plus = true;
      continue;
    case '#':
      phase_2_assert(!flags.hash);
      flags.hash = true;
      continue;
    case 'w':
      phase_2_assert(!flags.wide);
      flags.wide = true;
      continue;
    case 'l':
      phase_2_assert(flags.size == format_size::none || flags.size == format_size::l);
      // The first 'l' gives l and the second gives ll; a third fails the assertion above.
      flags.size = flags.size == format_size::none ? format_size::l : format_size::ll;
      continue;
    case 'z':
      phase_2_assert(flags.size == format_size::none);
      flags.size = format_size::z;
      continue;
    case 't':
      phase_2_assert(flags.size == format_size::none);
      flags.size = format_size::t;
      continue;
    default:
      break;
    }
    break;
  }
  // The wide flag already fixes the argument's type, so combining it with a size is refused.
  phase_2_assert(!(flags.wide && flags.size != format_size::none));
  return spec;
}

// The printf conversions of one integer directive; WIDE uses the long form.
struct integer_formats {
  const char *plain, *l, *ll, *wide;
};

// Each call reads exactly one argument, and the type given to va_arg must match what the caller
// passed, or the arguments after it would be misread. The sizes l, z and t share the last branch,
// which reads the Wide type.
template <typename Plain, typename Wide, typename Longest>
void print_integer(text_printer *pp, format_call_info *info, const directive_flags &flags,
                   const integer_formats &formats) {
  char *digits = pp->m_buffer->m_digit_buffer;
  const size_t room = sizeof pp->m_buffer->m_digit_buffer;
  va_list &ap = *info->m_args_ptr;
  if (flags.wide)
    snprintf(digits, room, formats.wide, va_arg(ap, Wide));
  else if (flags.size == format_size::none)
    snprintf(digits, room, formats.plain, va_arg(ap, Plain));
  else if (flags.size == format_size::ll)
    snprintf(digits, room, formats.ll, va_arg(ap, Longest));
  else
    snprintf(digits, room, formats.l, va_arg(ap, Wide));
  pp_string(pp, digits);
}

// An argument's text, with its control bytes as pictures when the printer
// asks for them. Prefix and wrapping are off in phase 2.
void print_argument_text(text_printer *pp, const char *text, size_t length) {
  if (pp->m_show_control_pictures)
    pp_append_showing_controls(pp, text, length);
  else
    pp_append_bytes(pp, text, text + length);
}

// Escapes a byte that would not show, the way quoted strings do.
void print_quoted_char(text_printer *pp, char c) {
  if (is_printable_char(c))
    pp_add_char(pp, c);
  else
    pp_quoted_string(pp, &c, 1);
}

} // namespace

// Reads the arguments in numerical order, whatever order their directives have in the text, and
// replaces each directive's list with the converted tokens. While it runs, the printer's output
// goes to the chunk obstack, where it is sealed into text tokens.
void format_phase_2(text_printer *pp, format_call_info *info, pp_formatter_table &formatters) {
  output_buffer *buffer = pp->m_buffer;
  obstack *ob = &buffer->m_chunk_obstack;
  va_list &ap = *info->m_args_ptr;

  buffer->m_obstack = ob;
  // Converted arguments are not on the output line yet, so the column count is put back
  // afterwards; wrapping or prefixes applied now would end up inside the tokens.
  const int32_t saved_line_length = buffer->m_line_length;
  const prefixing_rule saved_rule = pp->m_prefixing_rule;
  const int32_t saved_cutoff = pp->m_line_cutoff;
  pp->m_prefixing_rule = prefixing_rule::never;
  pp->m_line_cutoff = 0;

  int index = 0;
  for (; index < max_format_arguments && formatters[index]; index++) {
    // A reference into the level's slot array: assigning to it at the end of the loop body
    // installs the new list.
    pp_token_list *&slot = *formatters[index];
    pp_token_list *old_list = slot;
    phase_2_assert(old_list->m_first && old_list->m_first == old_list->m_end &&
                   old_list->m_first->m_kind == pp_token::kind::text);
    const char *spec = as_a<pp_token_text>(old_list->m_first)->m_value.get();
    // This must come before any text of the argument is printed, since a list cannot be allocated
    // while an object is growing. The previous round sealed its text.
    pp_token_list *list = new (ob) pp_token_list(ob);

    directive_flags flags;
    spec = parse_flags(spec, flags);

    if (flags.quoted)
      list->push_back<pp_token_begin_quote>();

    switch (*spec) {
    case 'c': {
      const char c = static_cast<char>(va_arg(ap, int));
      if (flags.quoted)
        print_quoted_char(pp, c);
      else
        print_argument_text(pp, &c, 1);
      break;
    }
    case 'd':
    case 'i':
      print_integer<int, long, long long>(pp, info, flags, {"%d", "%ld", "%lld", "%ld"});
      break;
    case 'u':
      print_integer<unsigned, unsigned long, unsigned long long>(pp, info, flags,
                                                                 {"%u", "%lu", "%llu", "%lu"});
      break;
    case 'o':
      print_integer<unsigned, unsigned long, unsigned long long>(pp, info, flags,
                                                                 {"%o", "%lo", "%llo", "%lo"});
      break;
    case 'x':
      // Only the wide form carries '#': a wide 255 prints as 0xff, a plain one as ff.
      print_integer<unsigned, unsigned long, unsigned long long>(pp, info, flags,
                                                                 {"%x", "%lx", "%llx", "%#lx"});
      break;
    case 'f':
      snprintf(buffer->m_digit_buffer, sizeof buffer->m_digit_buffer, "%f", va_arg(ap, double));
      pp_string(pp, buffer->m_digit_buffer);
      break;
    case 'p':
      snprintf(buffer->m_digit_buffer, sizeof buffer->m_digit_buffer, "%p", va_arg(ap, void *));
      pp_string(pp, buffer->m_digit_buffer);
      break;
    case 's': {
      const char *text = va_arg(ap, const char *);
      phase_2_assert(text);
      if (flags.quoted)
        pp_quoted_string(pp, text);
      else
        print_argument_text(pp, text, strlen(text));
      break;
    }
    case '.': {
      size_t limit;
      const char *text;
      if (spec[1] == '*') {
        const int precision = va_arg(ap, int);
        text = va_arg(ap, const char *);
        phase_2_assert(text);
        // A negative precision means the whole string. Otherwise strnlen looks at no more than
        // that many bytes, so the string needs no terminator within them.
        limit = precision < 0 ? strlen(text) : strnlen(text, precision);
        // The string's entry names the same slot; it has been consumed.
        phase_2_assert(index + 1 < max_format_arguments && formatters[index + 1] == &slot);
        // Skips the string's entry. Without this, the loop would visit the slot again and take the
        // converted text for a directive.
        index++;
      } else {
        const char *digits = spec + 1;
        // Parsing stops at the 's' by itself. With "%.3s", "abcdef" prints as "abc" and "ab" stays
        // whole.
        const unsigned long precision = strtoul(digits, nullptr, 10);
        text = va_arg(ap, const char *);
        phase_2_assert(text);
        limit = strnlen(text, precision);
      }
      print_argument_text(pp, text, limit);
      break;
    }
    case 'B': {
      const string_slice *slice = va_arg(ap, const string_slice *);
      phase_2_assert(slice);
      const char *data = slice->begin();
      // The empty default slice has no data pointer; it prints nothing.
      if (slice->size() == 0)
        break;
      if (flags.quoted)
        pp_quoted_string(pp, data, slice->size());
      else
        print_argument_text(pp, data, slice->size());
      break;
    }
    // One table entry, but two variadic arguments: the array and then its length. The values 1, 2
    // and 3 print as "1, 2, 3"; a length of zero prints nothing.
    case 'Z': {
      const int *values = va_arg(ap, const int *);
      const unsigned count = va_arg(ap, unsigned);
      for (unsigned i = 0; i < count; i++) {
        if (i > 0) {
          pp_add_char(pp, ',');
          pp_add_char(pp, ' ');
        }
        snprintf(buffer->m_digit_buffer, sizeof buffer->m_digit_buffer, "%i", values[i]);
        pp_string(pp, buffer->m_digit_buffer);
      }
      break;
    }
    case '@': {
      const diagnostics::event_id *id = va_arg(ap, const diagnostics::event_id *);
      phase_2_assert(id && id->known_p());
      list->push_back_obstack_text(ob);
      list->push_back<pp_token_event_id>(*id);
      break;
    }
    case 'e': {
      pp_element *element = va_arg(ap, pp_element *);
      phase_2_assert(element);
      // The element shares the quoted flag. If it closes the quote itself, the flag is cleared and
      // no second closing quote is added below.
      markup_context ctxt(pp, buffer, &flags.quoted, list);
      element->add_to_token_list(ctxt);
      break;
    }
    case 'r': {
      const char *color = va_arg(ap, const char *);
      list->push_back_obstack_text(ob);
      // The name is borrowed, so it must stay valid until the token is gone, which is after
      // printing. The URL below is held the same way.
      list->push_back<pp_token_begin_color>(maybe_owned_text::borrowed(color));
      break;
    }
    case '{': {
      const char *url = va_arg(ap, const char *);
      list->push_back_obstack_text(ob);
      list->push_back<pp_token_begin_url>(maybe_owned_text::borrowed(url));
      break;
    }
    default:
      phase_2_assert(pp->m_format_decoder);
      // The assertion macro always evaluates its expression, so the decoder's work may be done
      // inside it. The decoder must return true for a directive it has handled, and it can change
      // the quoted flag.
      phase_2_assert(pp->m_format_decoder(pp, info, spec, flags.size, flags.wide, flags.plus,
                                          flags.hash, &flags.quoted, *list));
      break;
    }

    // Tests the flag again rather than the directive's letter, because an element or the decoder
    // may have changed it. The text is sealed first so that it stays inside the quotes.
    if (flags.quoted) {
      list->push_back_obstack_text(ob);
      list->push_back<pp_token_end_quote>();
    }
    list->push_back_obstack_text(ob);
    // Runs the destructors only; the memory stays on the obstack until the level is popped. The
    // directive's text is no longer used from here on.
    delete old_list;
    slot = list;
  }

  // Argument numbers must form one unbroken range from 1.
  for (; index < max_format_arguments; index++)
    phase_2_assert(!formatters[index]);

  // Runs once all arguments are converted but before the output obstack is switched back, so text
  // it prints still goes to the chunk obstack.
  if (pp->m_format_postprocessor)
    pp->m_format_postprocessor->handle(pp);

  // Printing asserts that output goes to the formatted obstack again.
  buffer->m_obstack = &buffer->m_formatted_obstack;
  buffer->m_line_length = saved_line_length;
  pp->m_prefixing_rule = saved_rule;
  pp->m_line_cutoff = saved_cutoff;
  pp->m_indent_skip = 0;
  pp->m_emitted_prefix = false;
}

// Leaves the new level pushed. It has to be followed by pp_output_formatted_text, which prints the
// level and pops it.
void pp_format(text_printer *pp, format_call_info *info) {
  pp_formatter_table formatters;
  format_phase_1(pp, info, formatters);
  format_phase_2(pp, info, formatters);
}
