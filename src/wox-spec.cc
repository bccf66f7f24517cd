// The spec interpreter's main loop: characters, words, commands and the
// escape table.
#include "wox-spec.h"
#include "diagnostic-core.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-compilers.h"
#include "wox-dump-names.h"
#include "wox-env.h"
#include "wox-execute.h"
#include "wox-input-identity.h"
#include "wox-prefix.h"
#include "wox-spec-condition.h"
#include "wox-spec-state.h"
#include "wox-spec-texts.h"
#include "wox-specs.h"
#include "wox-temp-files.h"
#include "wox.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

// Never destroyed, so that the words they hold stay reachable until exit.
std::vector<char *> &spec_argument_vector = *new std::vector<char *>;
std::vector<char *> &spec_response_vector = *new std::vector<char *>;
bool spec_response_open;
spec_word_state &spec_word = *new spec_word_state;
const char *spec_suffix_subst;
int spec_function_depth;
spec_in_progress_text spec_in_progress;
void (*spec_work_hook)(size_t);

namespace {

// Named specs that expand one another: deeper than this is a loop.
constexpr int max_named_spec_nesting = 64;
int named_spec_nesting;

using spec_condition::at;

// Evaluates the named spec NAME; non-zero results end the caller.
int evaluate_named(const char *name, const char *text) {
  if (!text)
    return 0;
  if (spec_work_hook)
    spec_work_hook(std::strlen(text));
  if (named_spec_nesting >= max_named_spec_nesting)
    fatal_error(0, "spec %qs is nested too deeply", name);
  // Counted down however the evaluation ends (see load_specs_text).
  struct level {
    level() { named_spec_nesting++; }
    ~level() { named_spec_nesting--; }
  } nested;
  return do_spec_1(text, false, nullptr);
}

int evaluate_static(builtin_specs::static_spec_id id) {
  return evaluate_named(builtin_specs::static_spec_names[id], static_spec_text(id));
}

void append_option_vector(const vec<char *> &words) {
  for (const char *word : words) {
    append_arg_text(word);
    do_spec_1(" ", false, nullptr);
  }
}

// Marks the switches that %<S or %>S names with BITS.
const char *suppress_switches(const char *p, const char *end, unsigned bits) {
  const char *start = p;
  while (p < end && !is_blank_char(*p))
    p++;
  size_t length = size_t(p - start);
  bool prefix = length > 0 && start[length - 1] == '*';
  if (prefix)
    length--;
  for (int i = 0; i < n_switches; i++) {
    const char *name = switches[i].name;
    if (std::strncmp(name, start, length) || (!prefix && name[length]))
      continue;
    switches[i].live_flags |= bits;
    if (switches[i].known)
      switches[i].validated = true;
  }
  return p;
}

// The text of %e or %n, up to the next newline.
const char *message_text(const char *p, const char *end, std::string &text) {
  const char *newline = std::find(p, end, '\n');
  text.assign(p, newline);
  return newline;
}

void append_base_name(bool with_suffix) {
  if (spec_word.kept_name_start == std::string::npos)
    spec_word.kept_name_start = spec_word.text.size();
  if (!spec_word.output_file && dumpdir_length)
    append_to_word(dumpdir, dumpdir_length);
  if (!spec_word.output_file && outbase && outbase_length)
    append_to_word(outbase, outbase_length);
  else
    append_to_word(current_input_basename, current_input_basename_length);
  if (compare_debug < 0)
    append_to_word(".zk", 3);
  if (with_suffix)
    append_to_word(current_input_basename + current_input_basename_length,
                   current_input_suffixed_length - current_input_basename_length);
  spec_word.kept_suffix_start = spec_word.text.size();
  spec_word.going = true;
}

void append_combined_inputs() {
  if (had_response_files)
    open_response_group();
  for (int i = 0; i < n_infiles; i++) {
    const char *language = infiles[i].language;
    if ((!language || language[0] != '*') && infiles[i].compiler == current_compiler) {
      append_command_arg(strdup_or_die(infiles[i].name), false, false);
      infiles[i].compiled = true;
    }
  }
  if (had_response_files)
    close_response_file_arg();
}

void append_output_names() {
  if (had_response_files)
    open_response_group();
  if (have_output_slots())
    for (int i = 0; i < output_slot_count(); i++)
      if (outfiles[i])
        append_command_arg(strdup_or_die(outfiles[i]), false, false);
  if (had_response_files)
    close_response_file_arg();
}

bool dev_null_usable() {
  return save_temps_flag == 0 && access("/dev/null", W_OK) == 0 && !is_directory_path("/dev/null");
}

[[noreturn]] void invalid_escape(const char *format, char c) {
  fatal_error(0, format, spec_in_progress.length(), spec_in_progress.begin, c);
}

// %x{OPT}: false when OPT was recorded before.
const char *record_linker_option(const char *p, const char *end, bool *seen) {
  if (at(p, end) != '{')
    invalid_escape("spec %q.*s has invalid %<%%x%c%>", at(p, end));
  const char *start = ++p;
  p = std::find(p, end, '}');
  std::string option(start, p);
  if (p < end)
    p++;
  *seen = std::any_of(linker_options.begin(), linker_options.end(),
                      [&](const char *word) { return option == word; });
  if (!*seen)
    append_linker_option(option.data(), option.size());
  return p;
}

// One escape: P is the character after '%'.  Sets *RESULT and returns null
// when the evaluation of the text ends.
const char *do_escape(const char *p, const spec_text &text, const char *soft_matched, int *result) {
  const char *end = text.end;
  if (p == end)
    fatal_error(0, "spec %q.*s invalid", spec_in_progress.length(), spec_in_progress.begin);
  char c = *p++;
  int value = 0;
  switch (c) {
  case '%':
    append_to_word("%", 1);
    spec_word.going = true;
    break;
  case '"':
    end_pending_word();
    spec_word.going = true;
    end_pending_word();
    break;
  case '(': {
    const char *close = std::find(p, end, ')');
    std::string name(p, close);
    const char *named = lookup_named_spec(name.data(), name.size());
    p = close < end ? close + 1 : close;
    value = evaluate_named(name.c_str(), named);
    break;
  }
  case '*':
    if (!soft_matched) {
      error("spec failure: %<%%*%> has not been initialized by pattern match");
      break;
    }
    if (*soft_matched)
      append_arg_text(soft_matched);
    if (p == end || *p == '}')
      do_spec_1(" ", false, nullptr);
    break;
  case '.': {
    const char *start = p;
    while (p < end && !is_blank_char(*p) && *p != '%')
      p++;
    spec_suffix_subst = kept_suffix_subst(std::string_view(start, size_t(p - start)));
    break;
  }
  case '1':
    value = evaluate_static(builtin_specs::spec_fe1);
    break;
  case '2':
    value = evaluate_static(builtin_specs::spec_fe1plus);
    break;
  case ':': {
    bool returned = false;
    p = call_spec_function(p, text, &returned, soft_matched);
    if (!p) {
      *result = -1;
      return nullptr;
    }
    break;
  }
  case '<':
    p = suppress_switches(p, end, SWITCH_SUPPRESSED);
    break;
  case '>':
    p = suppress_switches(p, end, SWITCH_SUPPRESSED | SWITCH_KEEP_FOR_ENVIRONMENT);
    break;
  case '@':
    // "%@{" opens a group, which the text reader takes.
    invalid_escape("spec %q.*s has invalid %<%%@%c%>", at(p, end));
  case 'A':
    value = evaluate_static(builtin_specs::spec_asm_final);
    break;
  case 'a':
    value = evaluate_static(builtin_specs::spec_asm);
    break;
  case 'B':
  case 'b':
    append_base_name(c == 'B');
    break;
  case 'C':
    if (current_compiler && current_compiler->cpp_spec)
      value = evaluate_named("cpp", current_compiler->cpp_spec);
    else
      value = evaluate_static(builtin_specs::spec_cpp);
    break;
  case 'D':
    emit_library_dirs();
    break;
  case 'd':
    spec_word.delete_this_word = 2;
    break;
  case 'E':
    value = evaluate_static(builtin_specs::spec_endfile);
    break;
  case 'e': {
    std::string message;
    message_text(p, end, message);
    error("%s", message.c_str());
    *result = -1;
    return nullptr;
  }
  case 'G':
    value = evaluate_static(builtin_specs::spec_libwox);
    break;
  case 'g':
  case 'u':
  case 'U':
    p = substitute_temp_name(p, end, c);
    break;
  case 'I':
    emit_include_options();
    break;
  case 'i':
    if (combine_inputs)
      append_combined_inputs();
    else {
      append_to_word(current_input_name, current_input_length);
      spec_word.going = true;
    }
    break;
  case 'j':
    if (dev_null_usable()) {
      std::string suffix;
      p = read_temp_suffix(p, end, suffix);
      append_to_word("/dev/null", 9);
      spec_word.delete_this_word = 0;
      spec_word.going = true;
    } else {
      p = substitute_temp_name(p, end, 'u');
    }
    break;
  case 'L':
    value = evaluate_static(builtin_specs::spec_lib);
    break;
  case 'l':
    value = evaluate_static(builtin_specs::spec_link);
    break;
  case 'M':
    if (multilib_os_subdir)
      append_to_word(multilib_os_subdir, std::strlen(multilib_os_subdir));
    else
      append_to_word(".", 1);
    spec_word.going = true;
    break;
  case 'm':
    if (pipes_requested) {
      std::string suffix;
      p = read_temp_suffix(p, end, suffix);
    } else {
      p = substitute_temp_name(p, end, 'g');
    }
    break;
  case 'n': {
    std::string message;
    p = message_text(p, end, message);
    if (p < end)
      p++;
    inform(location_t(0), "%s", message.c_str());
    break;
  }
  case 'O':
    append_to_word(".o", 2);
    spec_word.going = true;
    break;
  case 'o':
    append_output_names();
    break;
  case 'P':
    emit_rpath_dirs();
    break;
  case 'R':
    if (target_system_root)
      append_to_word(target_system_root, std::strlen(target_system_root));
    if (target_sysroot_suffix)
      append_to_word(target_sysroot_suffix, std::strlen(target_sysroot_suffix));
    spec_word.going = true;
    break;
  case 'S':
    value = evaluate_static(builtin_specs::spec_startfile);
    break;
  case 's':
    spec_word.library_file = true;
    break;
  case 'T':
    spec_word.linker_script = true;
    break;
  case 'V':
    if (have_output_slots())
      outfiles[current_input_index] = nullptr;
    break;
  case 'W':
    // "%W{" opens a group, which the text reader takes.
    invalid_escape("spec %q.*s has invalid %<%%W%c%>", at(p, end));
  case 'w':
    spec_word.output_file = true;
    break;
  case 'X':
    append_option_vector(linker_options);
    break;
  case 'x': {
    bool seen = false;
    p = record_linker_option(p, end, &seen);
    if (seen) {
      *result = 0;
      return nullptr;
    }
    break;
  }
  case 'Y':
    append_option_vector(assembler_options);
    break;
  case 'Z':
    append_option_vector(preprocessor_options);
    break;
  case '|':
    if (pipes_requested) {
      std::string suffix;
      p = read_temp_suffix(p, end, suffix);
      append_to_word("-", 1);
      spec_word.delete_this_word = 0;
      spec_word.going = true;
    } else {
      p = substitute_temp_name(p, end, 'g');
    }
    break;
  default:
    error("spec failure: unrecognized spec option %qc", c);
    break;
  }
  if (value != 0) {
    *result = value;
    return nullptr;
  }
  return p;
}

// A newline: the command is complete, unless it feeds the next stage of a
// pipeline.  Inside a spec function's arguments or its text there is no
// command to run (the words are the function's, or go back to the caller),
// and a user's text can bring a newline there (-fcompare-debug=), so the
// newline only ends the word.
int end_command() {
  end_pending_word();
  if (spec_function_depth) {
    clear_word_flags();
    return 0;
  }
  if (!spec_argument_vector.empty() && !std::strcmp(spec_argument_vector.back(), "|")) {
    if (pipes_requested)
      return 0;
    std::free(spec_argument_vector.back());
    spec_argument_vector.pop_back();
  }
  xsetenv_amass_wox_options();
  if (!spec_argument_vector.empty()) {
    int value = execute();
    if (value)
      return value;
  }
  free_words(spec_argument_vector);
  free_words(spec_response_vector);
  spec_word.going = false;
  clear_word_flags();
  return 0;
}

} // namespace

void append_to_word(const char *text, size_t length) {
  spec_word.text.append(text, length);
}

void clear_word_flags() {
  spec_word.delete_this_word = 0;
  spec_word.output_file = false;
  spec_word.library_file = false;
  spec_word.linker_script = false;
  spec_word.kept_name_start = std::string::npos;
}

void free_words(std::vector<char *> &words) {
  for (char *word : words)
    std::free(word);
  words.clear();
}

void end_pending_word() {
  if (spec_word.going)
    finish_current_arg();
}

void append_arg_text(const char *text) {
  append_to_word(text, std::strlen(text));
  spec_word.going = true;
  if (spec_function_depth)
    end_pending_word();
}

namespace {

// The file a word names: the text after its last "=" when it is an option
// with a value, else the whole word.
const char *file_of_word(const char *word) {
  const char *equals = std::strrchr(word, '=');
  return word[0] == '-' && equals ? equals + 1 : word;
}

} // namespace

void append_command_arg(char *word, bool delete_always, bool delete_on_failure) {
  (spec_response_open ? spec_response_vector : spec_argument_vector).push_back(word);
  if (delete_always || delete_on_failure)
    register_temp_file(file_of_word(word), delete_always, delete_on_failure);
}

void finish_current_arg() {
  guard_kept_base_name();
  std::string &text = spec_word.text;
  if (spec_word.library_file) {
    if (char *found = find_file_in_prefixes(&startfile_prefixes, text.c_str(), true)) {
      text = found;
      std::free(found);
    }
  }
  if (spec_word.linker_script) {
    char *found = find_file_in_prefixes(&startfile_prefixes, text.c_str(), true);
    if (!found) {
      error("unable to locate default linker script %qs in the library search paths", text.c_str());
      text.clear();
      spec_word.going = false;
      return;
    }
    append_command_arg(strdup_or_die("--script"), false, false);
    text = found;
    std::free(found);
  }
  char *word = strndup_or_die(text.data(), text.size());
  text.clear();
  // Before it is registered: an output refused here is the user's file,
  // which no clean-up may remove.
  if (spec_word.output_file)
    may_write_name(file_of_word(word), written_name::spec_output);
  // An output marked before the inputs are checked belongs to no input,
  // so no input's failure may delete it.
  bool input_output = spec_word.output_file && have_output_slots();
  append_command_arg(word, spec_word.delete_this_word != 0, input_output);
  if (input_output)
    outfiles[current_input_index] = keep_output_name(word);
  spec_word.going = false;
}

int do_spec_1(const char *spec, bool in_switch, const char *soft_matched) {
  if (in_switch) {
    append_arg_text(spec);
    return 0;
  }
  body_ends bodies;
  return evaluate_text(spec, {spec + std::strlen(spec), &bodies}, soft_matched);
}

namespace {

enum class text_step {
  ended, // the text was read to its end
  group, // a brace group opens: its kind is in *GROUP_KIND, the cursor follows "{"
  stop   // an escape or a command ended the text early with *VALUE
};

// Reads the text at T up to its end or the next brace group.
text_step read_text(text_cursor &t, body_ends &bodies, int *value, char *group_kind) {
  const char *end = t.end;
  while (t.p < end) {
    char c = *t.p++;
    switch (c) {
    case '\n':
      if ((*value = end_command()))
        return text_step::stop;
      break;
    case '|':
      end_pending_word();
      append_to_word("|", 1);
      spec_word.going = true;
      break;
    case ' ':
    case '\t':
      end_pending_word();
      clear_word_flags();
      break;
    case '\\':
      if (t.p < end) {
        append_to_word(t.p, 1);
        t.p++;
      }
      spec_word.going = true;
      break;
    case '%': {
      spec_in_progress = {t.start, end};
      char escape = at(t.p, end);
      if (escape == '{' || ((escape == '@' || escape == 'W') && at(t.p + 1, end) == '{')) {
        *group_kind = escape;
        t.p += escape == '{' ? 1 : 2;
        return text_step::group;
      }
      *value = 0;
      const char *next = do_escape(t.p, {end, &bodies}, t.soft_matched, value);
      if (!next)
        return text_step::stop;
      t.p = next;
      break;
    }
    default:
      append_to_word(&c, 1);
      spec_word.going = true;
      break;
    }
  }
  return text_step::ended;
}

// The stack of open groups of one evaluation.  Evaluations nest (a named
// spec, a spec function's arguments), each with a stack of its own, and a
// finished one leaves its storage to the next.
class group_stack {
public:
  group_stack() {
    if (!pool().empty()) {
      m_groups = std::move(pool().back());
      pool().pop_back();
    }
  }
  ~group_stack() {
    m_groups.clear();
    pool().push_back(std::move(m_groups));
  }
  group_stack(const group_stack &) = delete;
  group_stack &operator=(const group_stack &) = delete;

  std::vector<brace_group> &groups() { return m_groups; }

private:
  static std::vector<std::vector<brace_group>> &pool() {
    static auto &s_pool = *new std::vector<std::vector<brace_group>>;
    return s_pool;
  }
  std::vector<brace_group> m_groups;
};

// What the escape that opened GROUP does once the group has ended.
void finish_group(const brace_group &group) {
  if (group.kind == '@') {
    if (had_response_files)
      close_response_file_arg();
  } else if (group.kind == 'W') {
    end_pending_word();
    if (spec_argument_vector.size() > group.words_before && have_output_slots())
      register_temp_file(spec_argument_vector.back(), false, true);
  }
}

} // namespace

// Texts nest through their brace groups without recursion: the innermost
// open group's body is the text being read, and the text that holds a
// group goes on where the group ended.
int evaluate_text(const char *spec, const spec_text &text, const char *soft_matched) {
  struct progress_restore {
    spec_in_progress_text outer = spec_in_progress;
    ~progress_restore() { spec_in_progress = outer; }
  } restore;
  // A spec function may redefine the spec being read (see wox-spec-texts.h).
  spec_text_reading reading(spec);
  group_stack stack;
  std::vector<brace_group> &groups = stack.groups();
  body_ends &bodies = *text.bodies;
  text_cursor whole{spec, spec, text.end, soft_matched};
  for (;;) {
    text_cursor &t = groups.empty() ? whole : groups.back().body;
    int value = 0;
    char kind = '{';
    text_step read = read_text(t, bodies, &value, &kind);
    if (read == text_step::ended && spec_function_depth)
      end_pending_word();
    group_step step;
    if (read == text_step::group) {
      text_cursor holder = t; // T moves when the stack grows
      brace_group &group = groups.emplace_back();
      group.group = group.p = holder.p;
      group.end = holder.end;
      group.soft_matched = holder.soft_matched;
      group.kind = kind;
      if (kind == '@' && had_response_files)
        open_response_group();
      group.words_before = spec_argument_vector.size();
      step = read_group(group, bodies);
    } else if (groups.empty()) {
      return value;
    } else if (value < 0) {
      // A body that fails fails its group.
      step = group_step::failed;
    } else {
      // A body that ends early for any other reason ends only itself.
      step = resume_group(groups.back(), bodies);
    }
    if (step == group_step::ended) {
      finish_group(groups.back());
      const char *after = groups.back().p;
      groups.pop_back();
      (groups.empty() ? whole : groups.back().body).p = after;
    } else if (step == group_step::failed) {
      for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        if (group->kind == '@' && had_response_files)
          close_response_file_arg();
      return -1;
    }
  }
}

int evaluate_spec(const char *spec, const char *soft_matched) {
  free_words(spec_argument_vector);
  free_words(spec_response_vector);
  spec_word.text.clear();
  spec_word.going = false;
  clear_word_flags();
  spec_suffix_subst = nullptr;
  int value = do_spec_1(spec, false, soft_matched);
  end_pending_word();
  return value;
}

int evaluate_and_execute_spec(const char *spec) {
  int value = evaluate_spec(spec, nullptr);
  if (value != 0)
    return value;
  if (!spec_argument_vector.empty() && !std::strcmp(spec_argument_vector.back(), "|")) {
    std::free(spec_argument_vector.back());
    spec_argument_vector.pop_back();
  }
  xsetenv_amass_wox_options();
  if (!spec_argument_vector.empty())
    return execute();
  return 0;
}

int evaluate_self_spec(const char *spec, const char ***words, unsigned *count) {
  *words = nullptr;
  *count = 0;
  int value = evaluate_spec(spec, nullptr);
  // A failed spec (%e, for one) gives no words, so nothing to free.
  if (value < 0)
    return value;
  *count = unsigned(spec_argument_vector.size());
  auto *copy = static_cast<const char **>(malloc_or_die((uint64_t(*count) + 1) * sizeof(char *)));
  // The switches made from the words point into them for the whole run.
  for (unsigned i = 0; i < *count; i++)
    copy[i] = static_cast<const char *>(obstack_copy_terminated(
        &opts_obstack, spec_argument_vector[i], std::strlen(spec_argument_vector[i])));
  copy[*count] = nullptr;
  *words = copy;
  return value;
}

void init_spec_evaluation() {
  spec_argument_vector.reserve(10);
  spec_response_vector.reserve(10);
}
