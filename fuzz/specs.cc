// Specs files are outside input: read one from memory, then evaluate every
// spec and compilers-table row it leaves in the store against a small fixed
// switch array, with commands only echoed (-###), and mark the switches
// they name as the set-up does.  A fatal error unwinds back here through
// the exit hook, and the driver state is reset for the next input, so the
// whole run stays in one process.
//
// Property: a body B that evaluates cleanly, with no ';', '}', "%*" or
// backslash outside its own groups and no escape whose words change from
// one evaluation to the next, gives the same words inside "%{c:B}" (c is
// live), nested or not, as alone, and none inside "%{!c:B}".
#include "builtin-specs.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "options.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-compilers.h"
#include "wox-driver.h"
#include "wox-spec.h"
#include "wox-specs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct fatal_exit {};

const char *const names[] = {"-O2", "-c", "-mabi=lp64", "-Wall", "-fno-x", "-std=c++17", "-pipe"};

void prepare() {
  reset_driver_state();
  progname = "z++";
  global_context->initialize(OPTION_COUNT);
  for (const char *name : names)
    append_switch(name, 0, nullptr, true, true);
  static const char *output[] = {"x.o", nullptr};
  append_switch("-o", 1, output, true, true);
  terminate_switches_and_inputs();
  set_current_input("dir/in.cc");
  init_compilers_table();
  install_builtin_specs();
  verbose_only_flag = 1;
}

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> words;
  if (evaluate_spec(text.c_str(), nullptr) != 0)
    return {"<failed>"};
  for (const char *word : spec_argument_vector)
    words.push_back(word);
  return words;
}

// Whether TEXT qualifies as the body B of the property.
bool plain_body(const std::string &text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\' || c == '\n')
      return false;
    if (c == '{')
      depth++;
    else if (c == '}' && depth-- == 0)
      return false;
    else if (c == ';' && depth == 0)
      return false;
    else if (c == '%' && i + 1 < text.size() &&
             std::strchr("*uUjm|gxenW@<>:(dwVoiIDP", text[i + 1]))
      return false;
  }
  return depth == 0;
}

void check_property(const std::string &body) {
  if (!plain_body(body))
    return;
  std::vector<std::string> alone = words_of(body);
  if (!alone.empty() && alone[0] == "<failed>")
    return;
  if (words_of("%{c:" + body + "}") != alone)
    __builtin_trap();
  std::string nested = body;
  for (int i = 0; i < 40; i++)
    nested = "%{c:" + nested + "}";
  if (words_of(nested) != alone)
    __builtin_trap();
  if (!words_of("%{!c:" + body + "}").empty())
    __builtin_trap();
}

// Every spec text in the store, and which of them the input defined: only
// those are checked against the property, as the built-in ones are the
// same for every input.
struct stored_text {
  std::string text;
  bool from_input;
};
std::vector<stored_text> &stored_texts = *new std::vector<stored_text>;

void collect(const char *, const char *text, bool user) {
  if (text)
    stored_texts.push_back({text, user});
}

void mark(const char *, const char *text, bool user) {
  if (text)
    mark_switches_in_spec_text(text, user);
}

void run(const uint8_t *data, size_t size) {
  load_specs_text("fuzz.specs", reinterpret_cast<const char *>(data), size, false, true);
  stored_texts.clear();
  for_each_named_spec(collect);
  for (int i = 0; i < n_compilers; i++)
    if (compilers[i].spec)
      stored_texts.push_back({compilers[i].spec, i >= builtin_specs::compiler_count});
  stored_texts.push_back({link_command_spec, link_command_spec != builtin_specs::link_command});
  for (int i = 0; i < n_compilers; i++)
    if (compilers[i].spec)
      mark_switches_in_spec_text(compilers[i].spec, false);
  for_each_named_spec(mark);
  mark_switches_in_spec_text(link_command_spec, false);
  for (const stored_text &stored : stored_texts)
    evaluate_spec(stored.text.c_str(), nullptr);
  for (const stored_text &stored : stored_texts)
    if (stored.from_input)
      check_property(stored.text);
}

[[maybe_unused]] const bool hook_installed = [] {
  std::freopen("/dev/null", "w", stdout);
  raise_stack_limit(64 * 1024 * 1024);
  set_exit_cleanup_hook([] { throw fatal_exit{}; });
  return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  prepare();
  try {
    run(data, size);
  } catch (const fatal_exit &) {
    // The input was rejected with a fatal error, as the driver would.
  }
  // A fatal error finished the context already; finishing again is
  // harmless, and frees what initialize made for this input.
  global_context->finish();
  reset_driver_state();
  return 0;
}
