// Assertions: #assert, #unassert and the assertion operand of #if. The
// answers of a predicate hang off the node "#PREDICATE" as a chain of
// assertion-kind records.

#include "libpreproc/macro-internal.h"

#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

namespace {

// The node "#" + NAME.
cpp_identifier_node *assertion_node(cpp_preprocessor *reader, const cpp_identifier_node *name) {
  const std::uint32_t length = cpp_node_name_length(name);
  auto *text = static_cast<unsigned char *>(malloc_or_die(length + 1));
  // No identifier contains "#", so the predicate "cpu" lives on the node "#cpu" and cannot clash
  // with a macro named cpu. The text has no terminator; its length goes with it.
  text[0] = '#';
  std::memcpy(text + 1, cpp_node_name(name), length);
  cpp_identifier_node *node = cpp_find_identifier(reader, text, length + 1);
  std::free(text);
  return node;
}

// Parses "PREDICATE" or "PREDICATE(ANSWER)"; null on an error.
cpp_identifier_node *parse_assertion(cpp_preprocessor *reader, unsigned index,
                                     macro_builder *answer, bool *has_answer) {
  *has_answer = false;
  // Raised for the whole parse and lowered just before the single return. An early return added in
  // between would leave it raised.
  reader->state.expansion_blocked++;
  cpp_identifier_node *result = nullptr;
  location_t predicate_location;
  const cpp_token *predicate = directive_token(reader, &predicate_location);
  if (predicate->type == CPP_EOF) {
    cpp_report_error(reader, CPP_DL_ERROR, "assertion without predicate");
  } else if (predicate->type != CPP_NAME) {
    cpp_report_error_at(reader, CPP_DL_ERROR, predicate_location,
                        "predicate must be an identifier");
  } else {
    cpp_identifier_node *name = predicate->val.ident.node;
    const cpp_token *paren = directive_token(reader, nullptr);
    if (paren->type == CPP_OPEN_PAREN) {
      answer->start(reader, MACRO_KIND_ASSERTION);
      bool ok = true;
      // The first closing parenthesis ends the answer, as nesting is not counted: "p(a(b))" yields
      // the tokens a ( b and leaves the last parenthesis unread.
      for (;;) {
        const cpp_token *token = directive_token(reader, nullptr);
        if (token->type == CPP_CLOSE_PAREN)
          break;
        if (token->type == CPP_EOF) {
          cpp_report_error(reader, CPP_DL_ERROR, "missing %<)%> to complete answer");
          ok = false;
          break;
        }
        *answer->next_slot() = *token;
        answer->record->count++;
      }
      if (ok && answer->record->count == 0) {
        cpp_report_error(reader, CPP_DL_ERROR, "predicate%'s answer is empty");
        ok = false;
      }
      if (ok) {
        // Space after the opening parenthesis is not part of the answer, so "( x)" and "(x)" store
        // the same flag on their first token.
        answer->record->tokens[0].flags &= ~TOKEN_PREV_WHITE;
        *has_answer = true;
        result = assertion_node(reader, name);
      }
    } else if (index == D_IF) {
      // The token may come from a macro's expansion: backing up the lexer
      // would read the name again and expand it again, for ever.
      _cpp_backup_tokens(reader, 1);
      // The token put back may have been the end of the directive, which must then count as not
      // yet seen.
      reader->directive_end_seen = false;
      result = assertion_node(reader, name);
    } else if (index == D_UNASSERT && paren->type == CPP_EOF) {
      // A bare predicate stands for all its answers; has_answer stays false to tell the caller.
      result = assertion_node(reader, name);
    } else {
      // An #assert without a parenthesis ends up here, since it must name an answer.
      cpp_report_error_at(reader, CPP_DL_ERROR, predicate_location,
                          "missing %<(%> after predicate");
    }
  }
  reader->state.expansion_blocked--;
  return result;
}

// The link that holds the answer equal to ANSWER; it holds null when none.
cpp_macro_record **find_assertion_answer(cpp_macro_record **link,
                                         const cpp_macro_record *answer) {
  // Returns the address of the pointer to the match, not the match, so a caller can unlink it
  // without knowing its predecessor.
  for (; *link; link = reinterpret_cast<cpp_macro_record **>(&(*link)->link)) {
    const cpp_macro_record *candidate = *link;
    // Equal counts also keep the index below within both token lists.
    if (candidate->count != answer->count)
      continue;
    std::uint32_t i = 0;
    while (i < answer->count && _cpp_tokens_equal_p(candidate->tokens[i], answer->tokens[i]))
      i++;
    if (i == answer->count)
      break;
  }
  return link;
}

cpp_macro_record **answers_of(cpp_identifier_node *node) {
  // The head of the chain is a link like the others, so removing the first answer needs no special
  // case.
  return &node->value.macro;
}

} // namespace

void do_assert(cpp_preprocessor *reader) {
  macro_builder answer;
  bool has_answer;
  cpp_identifier_node *node = parse_assertion(reader, D_ASSERT, &answer, &has_answer);
  if (!node)
    return;
  // For #assert a non-null node implies a parsed answer, so the record is filled in here.
  cpp_macro_record **link = find_assertion_answer(answers_of(node), answer.record);
  if (*link) {
    // The + 1 skips the "#" of the node's name. Returning before the commit keeps duplicates out
    // of the chain.
    cpp_report_error(reader, CPP_DL_WARNING, "%qs re-asserted", cpp_node_name(node) + 1);
    return;
  }
  cpp_macro_record *kept = answer.commit(reader);
  // The new answer goes to the front, so the old head must be saved in its link before the node is
  // changed.
  kept->link = node->value.macro;
  node->value.macro = kept;
  check_directive_end(reader, false, CPP_W_NONE);
}

void do_unassert(cpp_preprocessor *reader) {
  macro_builder answer;
  bool has_answer;
  cpp_identifier_node *node = parse_assertion(reader, D_UNASSERT, &answer, &has_answer);
  if (!node)
    return;
  if (has_answer) {
    cpp_macro_record **link = find_assertion_answer(answers_of(node), answer.record);
    // One removal is enough because do_assert() stores no duplicates. An answer that was never
    // asserted is passed over without a diagnostic.
    if (*link)
      *link = static_cast<cpp_macro_record *>((*link)->link);
    check_directive_end(reader, false, CPP_W_NONE);
  } else {
    // Drops all answers at once. The end of the line was already required when the bare predicate
    // was parsed.
    _cpp_clear_macro(node);
  }
}

// Returns true on an error, not when the assertion holds; the outcome is in *VALUE, which is 0
// after an error.
bool test_assertion(cpp_preprocessor *reader, std::uint32_t *value) {
  macro_builder answer;
  bool has_answer;
  cpp_identifier_node *node = parse_assertion(reader, D_IF, &answer, &has_answer);
  *value = 0;
  if (node) {
    // A bare predicate holds when it has at least one answer. The search runs only with an answer
    // given, since otherwise the record was never started.
    if (node->value.macro)
      *value = !has_answer || *find_assertion_answer(answers_of(node), answer.record);
  } else if (reader->directive_end_seen) {
    // The failed parse consumed the end of the directive; it is put back so that the #if
    // expression reader meets it again.
    backup_lexer_tokens(reader, 1);
    reader->directive_end_seen = false;
  }
  return node == nullptr;
}
