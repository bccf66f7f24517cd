// Subcommands for command-line decoding and option handling: decode, handle,
// optimize, command-line.
// Words and output: docs/probe.md, section "Options".
#include "probe-quote.h"
#include "probe.h"

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "opts-handler.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "probe-opts-state.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Runs a command line through option decoding and handling and prints what comes out. Each
// subcommand has split_line build the mask and argv, calls start to set up the global context and
// option structures, decodes into an array it must free, and ends with finish, which turns
// recorded failure into the exit status. handle_line goes further and feeds the decoded options to
// handlers acting on global_options and global_options_set, which show then reads back. start has
// to come before anything that touches those globals.
bool parse_mask(const char *text, unsigned *mask) {
  *mask = 0;
  // The comma-separated words are ORed together, each tried as a language, a class, "all" and then
  // a number: "1,0x10000" gives 0x10001. One word that fits none of these fails the whole mask,
  // though bits from earlier words may already be stored.
  std::string_view rest = text;
  while (true) {
    size_t comma = rest.find(',');
    std::string word(rest.substr(0, comma));
    bool known = false;
    for (unsigned l = 0; l < LANGUAGE_COUNT && !known; l++)
      if (word == language_names[l]) {
        *mask |= 1u << l;
        known = true;
      }
    // Class words start at bit 16. The bound leaves the last word of the table out, so it is not
    // accepted here.
    for (unsigned c = 0; c + 1 < OPTION_CLASS_WORD_COUNT && !known; c++)
      if (word == option_class_words[c]) {
        *mask |= 1u << (16 + c);
        known = true;
      }
    if (!known && word == "all") {
      *mask = ~0u;
      known = true;
    }
    // An empty word is kept from strtoul, which would read it as 0 and let it pass.
    if (!known && !word.empty()) {
      char *end = nullptr;
      errno = 0;
      unsigned long number = std::strtoul(word.c_str(), &end, 0);
      // The whole word must be a number. The minus sign is refused because strtoul would wrap -1
      // to a large value, and the upper bound matters where unsigned long is wider than 32 bits.
      // Base 0 means 0x10 is 16 and 010 is 8.
      if (*end == '\0' && errno == 0 && word[0] != '-' && number <= 0xffffffffu) {
        *mask |= static_cast<unsigned>(number);
        known = true;
      }
    }
    if (!known)
      return false;
    if (comma == std::string_view::npos)
      return true;
    rest = rest.substr(comma + 1);
  }
}

// The special codes are not rows, so they must be caught before the default case indexes the
// table. Any other code has to be below OPTION_COUNT.
const char *code_text(size_t code) {
  switch (code) {
  case SPECIAL_UNKNOWN:
    return "SPECIAL_UNKNOWN";
  case SPECIAL_IGNORE:
    return "SPECIAL_IGNORE";
  case SPECIAL_REMOVED:
    return "SPECIAL_REMOVED";
  case SPECIAL_PROGRAM_NAME:
    return "SPECIAL_PROGRAM_NAME";
  case SPECIAL_INPUT_FILE:
    return "SPECIAL_INPUT_FILE";
  default:
    return option_table[code].option_text;
  }
}

// Prints one decoded option on one line. The error names are indexed by bit, so errors 5, bits 0
// and 2, prints DISABLED,WRONG_LANGUAGE.
void print_decoded(unsigned index, const decoded_option &d) {
  static const char *const error_names[] = {
      "DISABLED",     "MISSING_ARGUMENT", "WRONG_LANGUAGE",    "BAD_INTEGER",
      "OUT_OF_RANGE", "BAD_ENUM",         "NEGATIVE_REJECTED", "BAD_ENUM_SET"};
  std::printf("%u %s arg=", index, code_text(d.code));
  probe::print_quoted(d.argument);
  std::printf(" value=%" PRId64 " mask=0x%" PRIx64 " errors=", d.value, uint64_t(d.mask));
  if (!d.errors)
    std::fputs("none", stdout);
  bool first = true;
  for (unsigned bit = 0; bit < 8; bit++)
    if (d.errors & (1 << bit)) {
      std::printf("%s%s", first ? "" : ",", error_names[bit]);
      first = false;
    }
  std::fputs(" canonical=[", stdout);
  for (size_t i = 0; i < d.canonical_count; i++) {
    if (i)
      std::putchar(' ');
    probe::print_quoted(d.canonical[i]);
  }
  std::fputs("] text=", stdout);
  probe::print_quoted(d.command_line_text);
  std::fputs(" warning=", stdout);
  probe::print_quoted(d.warning_message);
  std::putchar('\n');
}

// The probe's command line split into the mask, the argument vector (with
// "wox-probe" in front and a null after it) and the texts after "::".
struct probe_line {
  unsigned mask = 0;
  std::vector<const char *> argv;
  std::vector<const char *> texts;
};

// Splits "MASK -a :: b" into argv {wox-probe, -a, null} and texts {b}. Without allow_texts, "::"
// is an argument like any other. The pointers are borrowed from args, and false means an absent or
// bad mask.
bool split_line(std::span<char *const> args, bool allow_texts, probe_line *line) {
  if (args.empty() || !parse_mask(args[0], &line->mask))
    return false;
  line->argv.push_back("wox-probe");
  size_t i = 1;
  for (; i < args.size(); i++) {
    if (allow_texts && std::strcmp(args[i], "::") == 0)
      break;
    line->argv.push_back(args[i]);
  }
  // The increment steps over the "::". If there was none, i is already at the end and no texts are
  // taken.
  for (i++; i < args.size(); i++)
    line->texts.push_back(args[i]);
  // This null counts in argv.size(), which is why callers pass the size less one to the decoder.
  line->argv.push_back(nullptr);
  return true;
}

// Sets up process-wide state. The context handed back is global_context itself, so the caller does
// not own it.
void start(diagnostics::context **dc) {
  progname = "wox-probe";
  global_context->initialize(OPTION_COUNT);
  *dc = global_context;
  init_option_obstack();
  init_options_struct(&global_options, &global_options_set);
  probe::use_probe_line_table();
}

// The status is 1 if the context recorded a failure, even when all the output was written.
int finish() {
  std::fflush(stdout);
  return global_context->execution_failed_p() ? 1 : 0;
}

bool unknown_option(const decoded_option *) {
  return true;
}

void wrong_language(const decoded_option *decoded, unsigned) {
  std::printf("wrong-language %s\n", decoded->command_line_text);
}

// Prints the canonical words of an option and leaves the option values alone; handle installs it,
// optimize does not.
bool print_handled(option_values *, option_values *, const decoded_option *decoded, unsigned,
                   diagnostics::kind, location_t, const option_handlers *, diagnostics::context *,
                   void (*)()) {
  std::fputs("handled", stdout);
  for (size_t i = 0; i < decoded->canonical_count; i++)
    std::printf(" %s", decoded->canonical[i]);
  std::putchar('\n');
  return true;
}

// Decodes LINE and hands every option after the program name to the
// handlers; the decoded options stay for the caller.
void handle_line(probe_line &line, bool print, diagnostics::context *dc, option_handlers *handlers,
                 decoded_option **decoded, unsigned *count) {
  *handlers = {unknown_option, wrong_language, nullptr, 0, {}};
  // The printer goes in ahead of the real handlers, and its mask of all ones covers every class
  // and language bit.
  if (print)
    handlers->handlers[handlers->handler_count++] = {print_handled, ~0u};
  handlers->handlers[handlers->handler_count++] = {common_handle_option, OPTION_COMMON};
  handlers->handlers[handlers->handler_count++] = {target_handle_option, OPTION_TARGET};
  decode_argv_options(unsigned(line.argv.size() - 1), line.argv.data(), line.mask, decoded, count);
  for (unsigned i = 1; i < *count; i++)
    read_cmdline_option(&global_options, &global_options_set, &(*decoded)[i], 0, line.mask,
                        handlers, dc);
}

// MARK is the option's field in global_options_set, and any nonzero byte in it counts as set. The
// size follows the field's type: the enum table's size, a pointer, 8 bytes for wide values and
// sizes, otherwise 4. A wrong size would miss bytes or read into a neighbouring field.
bool field_is_set(const option_descriptor &row, const void *mark) {
  size_t size = row.variable_kind == VAR_ENUM ? enum_table[row.enum_index].variable_size
                : row.variable_kind == VAR_STRING || row.variable_kind == VAR_DEFERRED
                    ? sizeof(void *)
                : row.wide_variable || row.variable_kind == VAR_SIZE ? 8
                                                                     : 4;
  const unsigned char *bytes = static_cast<const unsigned char *>(mark);
  for (size_t i = 0; i < size; i++)
    if (bytes[i])
      return true;
  return false;
}

// Text after "@" names handler state; anything else is an option text, printed with its value and
// whether it was set.
void show(const char *text) {
  if (text[0] == '@') {
    probe::show_handler_state(text + 1);
    return;
  }
  size_t code = OPTION_COUNT;
  // OPTION_COUNT doubles as "not found", and the loop stops as soon as code changes.
  for (size_t i = 0; i < OPTION_COUNT && code == OPTION_COUNT; i++)
    if (std::strcmp(option_table[i].option_text, text) == 0)
      code = i;
  std::printf("show %s ", text);
  if (code == OPTION_COUNT) {
    std::puts("unknown");
    return;
  }
  const option_descriptor &row = option_table[code];
  // An option without a variable gives null, which must be dealt with before the cases below copy
  // from the address.
  const void *variable = option_variable_address(code, &global_options);
  if (!variable) {
    std::puts("none -");
    return;
  }
  switch (row.variable_kind) {
  case VAR_STRING: {
    const char *value;
    // The address is untyped, so each value is copied out by memcpy into a variable of its own
    // type.
    std::memcpy(&value, variable, sizeof value);
    probe::print_quoted(value);
    break;
  }
  case VAR_DEFERRED: {
    const vec<deferred_option> *deferred;
    std::memcpy(&deferred, variable, sizeof deferred);
    // A null vector pointer means nothing was deferred and prints 0.
    std::printf("deferred %u", deferred ? deferred->length() : 0);
    break;
  }
  case VAR_ENUM:
    // Enum variables differ in size, so the table's own getter reads them.
    std::printf("%d", enum_table[row.enum_index].get(variable));
    break;
  default:
    // This width test must agree with the one in field_is_set.
    if (row.wide_variable || row.variable_kind == VAR_SIZE) {
      int64_t value;
      std::memcpy(&value, variable, sizeof value);
      std::printf("%" PRId64, value);
    } else {
      int value;
      std::memcpy(&value, variable, sizeof value);
      std::printf("%d", value);
    }
  }
  const void *mark = option_variable_address(code, &global_options_set);
  std::printf(" %s\n", field_is_set(row, mark) ? "explicit" : "-");
}

} // namespace

bool probe::parse_option_mask(const char *text, unsigned *mask) {
  return parse_mask(text, mask);
}

// The context pointer can be dropped because it is the global one, which finish_options reaches
// directly.
void probe::start_options() {
  diagnostics::context *dc;
  start(&dc);
}

int probe::finish_options() {
  return finish();
}

PROBE_COMMAND(decode, "MASK ARG...") {
  probe_line line;
  if (!split_line(args, false, &line))
    return probe::usage_error("decode");
  diagnostics::context *dc;
  start(&dc);
  decoded_option *decoded;
  unsigned count;
  decode_argv_options_unpruned(unsigned(line.argv.size() - 1), line.argv.data(), line.mask,
                               &decoded, &count);
  std::printf("decoded %u\n", count);
  for (unsigned i = 0; i < count; i++)
    print_decoded(i, decoded[i]);
  // Pruning gets the addresses of both the array and the count, so the second listing and the free
  // must use the values it leaves behind. Printing before and after shows what it removed.
  prune_options(&decoded, &count);
  std::printf("pruned %u\n", count);
  for (unsigned i = 0; i < count; i++)
    print_decoded(i, decoded[i]);
  std::free(decoded);
  return finish();
}

PROBE_COMMAND(handle, "MASK ARG... [:: TEXT...]") {
  probe_line line;
  if (!split_line(args, true, &line))
    return probe::usage_error("handle");
  diagnostics::context *dc;
  start(&dc);
  option_handlers handlers;
  decoded_option *decoded;
  unsigned count;
  handle_line(line, true, dc, &handlers, &decoded, &count);
  for (const char *text : line.texts)
    show(text);
  std::free(decoded);
  return finish();
}

PROBE_COMMAND(optimize, "MASK ARG... [:: TEXT...]") {
  probe_line line;
  if (!split_line(args, true, &line))
    return probe::usage_error("optimize");
  diagnostics::context *dc;
  start(&dc);
  option_handlers handlers;
  decoded_option *decoded;
  unsigned count;
  handle_line(line, false, dc, &handlers, &decoded, &count);
  // The defaults are applied once the options given have been handled, when global_options_set
  // already marks the explicit ones. The texts are shown afterwards and so include the effect of
  // the defaults.
  apply_optimization_defaults(&global_options, &global_options_set, decoded, count, 0, line.mask,
                              &handlers, dc);
  std::printf("optimize level=%d size=%d fast=%d debug=%d\n", global_options.optimize,
              global_options.optimize_size, global_options.optimize_fast,
              global_options.optimize_debug);
  for (const char *text : line.texts)
    show(text);
  std::free(decoded);
  return finish();
}

// Registered by hand: the subcommand's name is not an identifier.
static int probe_command_line(std::span<char *const> args);
// The initialiser runs before main and registers the command as a side effect; the variable is
// never read. It needs the declaration above because the function body comes later.
[[maybe_unused]] static const bool probe_registered_command_line =
    probe::add_command({"command-line", "MASK ARG...", probe_command_line});

static int probe_command_line(std::span<char *const> args) {
  probe_line line;
  if (!split_line(args, false, &line))
    return probe::usage_error("command-line");
  diagnostics::context *dc;
  start(&dc);
  decoded_option *decoded;
  unsigned count;
  decode_argv_options(unsigned(line.argv.size() - 1), line.argv.data(), line.mask, &decoded,
                      &count);
  // Both strings are built from the decoded array, so it is freed after them; each string is owned
  // here and released with free.
  char *recorded = gen_command_line_string(decoded, count);
  char *producer = make_producer_string("C++", decoded, count);
  std::printf("recorded: [%s]\nproducer: [%s]\n", recorded, producer);
  std::free(recorded);
  std::free(producer);
  std::free(decoded);
  return finish();
}
