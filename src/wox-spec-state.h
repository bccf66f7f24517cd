// The interpreter's shared state, used by the escapes, the braces, the
// temporary names and the spec-function calls.
#pragma once

#include "wox-spec-bodies.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct spec_word_state {
  std::string text;         // the current word
  bool going = false;       // a word is being built
  int delete_this_word = 0; // 1 temporary, 2 by %d
  bool output_file = false;
  bool library_file = false;
  bool linker_script = false;
  // Where a name made from the input's base name (%b, %B) starts in the
  // word, and where what follows that base name starts (npos: the name's
  // last suffix).
  size_t kept_name_start = std::string::npos;
  size_t kept_suffix_start = 0;
  // The words are a spec function's arguments, and one of them held such
  // a made name.  Pieces of an argument are not yet the name written (a
  // switch's stem and its new suffix are words of their own until a
  // function joins them): the function's result is checked where it lands.
  bool in_call_arguments = false;
  bool arguments_made_name = false;
};

extern spec_word_state &spec_word;
extern const char *spec_suffix_subst;
// The text of a %.SUFFIX substitution: SUFFIX with its dot, kept once until
// the evaluation state is reset.
const char *kept_suffix_subst(std::string_view suffix);
extern std::vector<char *> &spec_response_vector;
extern bool spec_response_open;

// Appends TEXT (LENGTH characters) to the current word.
void append_to_word(const char *text, size_t length);
inline void append_to_word(const std::string &text) {
  append_to_word(text.data(), text.size());
}
void append_arg_text(const char *text);
void finish_current_arg();
void append_command_arg(char *word, bool delete_always, bool delete_on_failure);
void clear_word_flags();
void free_words(std::vector<char *> &words);

// The text being evaluated: a whole spec, or a body inside one, which is
// evaluated in place; it ends at END.  BODIES holds the body ends of the
// whole spec.
struct spec_text {
  const char *end;
  body_ends *bodies;
};

// Evaluates the text from P to TEXT's end, as do_spec_1 does.
int evaluate_text(const char *p, const spec_text &text, const char *soft_matched);

// A text being read: a whole spec or a body, from START to END.
struct text_cursor {
  const char *start; // for messages
  const char *p;     // the next character
  const char *end;
  const char *soft_matched; // what %* gives
};

// A brace group being read.  Reading its members stops at each body to
// evaluate; the evaluator reads the body as a text of its own and then
// resumes the group, so that nested groups take no machine stack.
struct brace_group {
  const char *group;        // after "{", for messages
  const char *p;            // the next member; while a body runs, its end
  const char *end;          // of the text that holds the group
  const char *soft_matched; // of that text
  text_cursor body;         // the body to evaluate
  std::string matched_atom;
  int subst_switch = -1;   // the switch a "%*" body runs for
  size_t words_before = 0; // words before a "%W{" group
  char kind = '{';         // the escape that opened it: '{', '@' or 'W'
  bool ordered_set = false, disjunct_set = false, n_way_choice = false;
  bool disjunct_matched = false, disjunct_starred = true, n_way_matched = false;
  bool must_be_last = false;
};

enum class group_step {
  body,  // evaluate GROUP.body, then resume_group
  ended, // GROUP.p follows the closing "}"
  failed
};
// Reads GROUP's members from GROUP.p.
group_step read_group(brace_group &group, body_ends &bodies);
// Goes on after GROUP.body was evaluated or stopped early.
group_step resume_group(brace_group &group, body_ends &bodies);

void emit_switch(int index, bool omit_name);
// P follows "%:"; null when the substituted result failed.
const char *call_spec_function(const char *p, const spec_text &text, bool *returned_text,
                               const char *soft_matched);

// A temporary-file escape at P (the escape letter); returns the position
// after its suffix, which ends at END at the latest.
const char *substitute_temp_name(const char *p, const char *end, char escape);
const char *read_temp_suffix(const char *p, const char *end, std::string &suffix);
// The temporary file that ESCAPE (as %g, %u or %U) names for SUFFIX.
const char *bound_temp_name(const std::string &suffix, char escape);
// A word whose name was made from the input's base name is about to end:
// when that name is an input file of the run or its output, a temporary
// file with the same suffix takes its place, so that nothing kept
// overwrites either.
void guard_kept_base_name();
// A spec function's arguments held a made name: its result, about to be
// added to the current word, is checked as that name when the word ends.
void mark_made_name_from_call();
void open_response_group();
void close_response_file_arg();
// The %D, %P and %I escapes.
void emit_library_dirs();
void emit_rpath_dirs();
void emit_include_options();

// The spec being evaluated, for messages: it runs from BEGIN to END.
struct spec_in_progress_text {
  const char *begin = "";
  const char *end = begin;
  int length() const { return int(end - begin); }
};
extern spec_in_progress_text spec_in_progress;
