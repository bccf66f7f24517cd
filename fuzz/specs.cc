// Specs files are outside input: read one from memory, then evaluate the
// spec texts and compilers-table rows it leaves in the store, against a
// small fixed switch array with commands only echoed (-###), and mark the
// switches they name as the set-up does.  The texts evaluated are the ones
// the store holds, not copies, each row runs as the current row with inputs
// of its own, and every input runs twice: as a plain command line and as
// one that was given @files (so that %@{...} groups write response files).
// The bytes after the input's first NUL are written to a scratch specs file
// "inc.specs", which %:include(inc.specs) and %include <inc.specs> find on
// the startfile prefixes, so that an included file can redefine the spec
// or add rows while they are being evaluated.  The spec inc16 includes it
// sixteen times, so that a spec the file '+'-appends to grows by many
// appends (the store must keep only what is read, however many appends an
// input makes).  Every specs file read and every named spec expanded
// counts against one budget, which keeps an input to some 2,000 appends
// of at most its own size: a spec that includes a file appending to that
// spec doubles at each evaluation.  A fatal error unwinds back
// here through the exit hook, and the driver state is reset for the next
// input, so the whole run stays in one process.
//
// Property: a body B that evaluates cleanly, with no ';', '}', "%*" or
// backslash outside its own groups, no escape whose words change from one
// evaluation to the next, and no escape that runs a stored text (which may
// hold such escapes, or suppress c), gives the same words inside "%{c:B}"
// (c is live), nested or not, as alone, and none inside "%{!c:B}".
#include "builtin-specs.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "options.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-compilers.h"
#include "wox-driver.h"
#include "wox-env.h"
#include "wox-prefix.h"
#include "wox-spec.h"
#include "wox-specs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct fatal_exit {};

// Named-spec expansions and specs files read allowed to one run of an
// input's texts (the built-in texts take a few hundred): an input past it
// is dropped as if rejected.
constexpr int expansion_budget = 2000;
int expansions_left;
// Bytes of named-spec text expanded, likewise: within the step budget a
// spec that files keep appending to grows to some hundreds of kilobytes,
// every line of it a command to echo word by word, and expanding it again
// and again took minutes.  The built-in texts take some 50 KB.
constexpr size_t text_byte_budget = 128 * 1024;
size_t text_bytes_left;

const char *const names[] = {"-O2", "-c", "-mabi=lp64", "-Wall", "-fno-x", "-std=c++17", "-pipe"};
// The inputs; a row runs with the first one it compiles as the current
// input, or the first input when it compiles none.
const char *const inputs[] = {"dir/in.cc", "x.t1", "y.t1", "z.c"};

// The folder of the scratch specs file, made once for the process and
// removed when it exits.
const std::string &scratch_folder() {
  static const std::string &folder = *new std::string([] {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wox-fuzz-specs-XXXXXX";
    if (!mkdtemp(pattern.data()))
      std::abort();
    std::atexit([] {
      std::remove((scratch_folder() + "/inc.specs").c_str());
      std::remove(scratch_folder().c_str());
    });
    return pattern;
  }());
  return folder;
}

void write_scratch_file(const char *data, size_t size) {
  std::string path = scratch_folder() + "/inc.specs";
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    std::abort();
}

// The text of inc16.
const std::string &sixteen_includes() {
  static const std::string &text = *new std::string([] {
    std::string includes;
    for (int i = 0; i < 16; i++)
      includes += "%:include(inc.specs)";
    return includes;
  }());
  return text;
}

void prepare(bool given_response_files) {
  // Every command a text ends exports AMASS_WOX_OPTIONS: the reset must
  // take it back out, so that no input reads what an earlier one exported
  // (%:getenv) and the entries do not pile up.
  env.init(true, false);
  reset_driver_state();
  progname = "z++";
  global_context->initialize(OPTION_COUNT);
  for (const char *name : names)
    append_switch(name, 0, nullptr, true, true);
  static const char *output[] = {"x.o", nullptr};
  append_switch("-o", 1, output, true, true);
  for (const char *input : inputs)
    append_input(input, nullptr, false);
  terminate_switches_and_inputs();
  set_current_input(inputs[0]);
  add_prefix(&startfile_prefixes, (scratch_folder() + "/").c_str(), nullptr, prefix_priority::first,
             0, false);
  init_compilers_table();
  install_builtin_specs();
  define_named_spec("inc16", sixteen_includes().c_str(), false);
  had_response_files = given_response_files;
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
             std::strchr("*uUjm|gxenW@<>:(dwVoiIDP12AaCEGLlS", text[i + 1]))
      return false;
  }
  return depth == 0;
}

void check_property(const std::string &body) {
  if (!plain_body(body))
    return;
  // A text the input evaluated before may have suppressed the switch c
  // (%<c, %<*): then the property does not apply.
  if (words_of("%{c:x}") != std::vector<std::string>{"x"})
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

// Whether the input gave a built-in spec a text of its own: only then can
// the built-in texts, which are the same for every input, give anything
// new, so only then are they evaluated too.
bool builtin_redefined;
bool is_builtin_name(const char *name) {
  for (const char *builtin : builtin_specs::static_spec_names)
    if (!std::strcmp(builtin, name))
      return true;
  return !std::strcmp(name, "asm_cpu_spec");
}

void note_redefinition(const char *name, const char *, bool user) {
  if (user && is_builtin_name(name))
    builtin_redefined = true;
}

std::vector<std::string> &own_texts = *new std::vector<std::string>;

void collect_own(const char *, const char *text, bool user) {
  if (text && user)
    own_texts.push_back(text);
}

void mark(const char *, const char *text, bool user) {
  if (text)
    mark_switches_in_spec_text(text, user);
}

// Evaluates the stored TEXT itself: a spec function inside it may replace
// or rename it while it runs.
void evaluate_stored(const char *, const char *text, bool user) {
  if (text && (user || builtin_redefined))
    evaluate_spec(text, nullptr);
}

// Runs row I as the current row, with the first input it compiles as the
// current input, as the driver runs each input.
void run_row(int i) {
  current_compiler = &compiler_row(i);
  int input = 0;
  for (int j = 0; j < n_infiles; j++)
    if (infiles[j].compiler == current_compiler) {
      input = j;
      break;
    }
  current_input_index = input;
  set_current_input(infiles[input].name);
  if (current_compiler->spec)
    evaluate_spec(current_compiler->spec, nullptr);
}

void run(const char *data, size_t size, bool check) {
  load_specs_text("fuzz.specs", data, size, false, true);
  builtin_redefined = false;
  for_each_named_spec(note_redefinition);
  for (int j = 0; j < n_infiles; j++)
    infiles[j].compiler =
        find_compiler_for_input(infiles[j].name, std::strlen(infiles[j].name), nullptr);
  for (int i = 0; i < n_compilers; i++)
    if (compiler_row(i).spec)
      mark_switches_in_spec_text(compiler_row(i).spec, false);
  for_each_named_spec(mark);
  mark_switches_in_spec_text(link_command_spec, false);

  // What the input defined, as copies: the property evaluates texts made
  // from them.
  own_texts.clear();
  if (check) {
    for_each_named_spec(collect_own);
    for (int i = builtin_specs::compiler_count; i < n_compilers; i++)
      if (compiler_row(i).spec)
        own_texts.push_back(compiler_row(i).spec);
    if (link_command_spec != builtin_specs::link_command)
      own_texts.push_back(link_command_spec);
  }
  for_each_named_spec(evaluate_stored);
  // The rows the input's file made; rows that running them adds stay as
  // they are, since a row that includes a file adding rows would
  // otherwise keep the loop going for ever.
  const int rows = n_compilers;
  for (int i = builtin_redefined ? 0 : builtin_specs::compiler_count; i < rows; i++)
    run_row(i);
  if (builtin_redefined || link_command_spec != builtin_specs::link_command)
    evaluate_spec(link_command_spec, nullptr);
  for (const std::string &text : own_texts)
    check_property(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  const char *data = reinterpret_cast<const char *>(bytes);
  const char *nul = static_cast<const char *>(std::memchr(data, '\0', size));
  size_t main_size = nul ? size_t(nul - data) : size;
  if (nul)
    write_scratch_file(nul + 1, size - main_size - 1);
  else
    write_scratch_file("", 0);
  for (bool given_response_files : {false, true}) {
    prepare(given_response_files);
    expansions_left = expansion_budget;
    text_bytes_left = text_byte_budget;
    try {
      run(data, main_size, !given_response_files);
    } catch (const fatal_exit &) {
      // The input was rejected with a fatal error, as the driver would.
    }
    // A fatal error finished the context already; finishing again is
    // harmless, and frees what initialize made for this input.
    global_context->finish();
    reset_driver_state();
  }
  return 0;
}

namespace {

[[maybe_unused]] const bool hook_installed = [] {
  std::freopen("/dev/null", "w", stdout);
  spec_work_hook = [](size_t text_length) {
    if (--expansions_left < 0 || text_length > text_bytes_left)
      throw fatal_exit{};
    text_bytes_left -= text_length;
  };
  raise_stack_limit(64 * 1024 * 1024);
  set_exit_cleanup_hook([] { throw fatal_exit{}; });
  return true;
}();

} // namespace
