// The parameters of #embed and __has_embed: limit, prefix, suffix,
// if_empty and the zeb:: ones, with the token lists they save.
#include <cstring>
#include <string>
#include <string_view>

#include "libpreproc/directives-internal.h"
#include "libpreproc/embed-internal.h"
#include "libpreproc/macro-internal.h"
#include "portability/alloc-or-die.h"

namespace {

// Turns the text after the resource name into a cpp_embed_parameters. parse_embed_parameters
// drives a parameter_parser that stays one token ahead: it handles one name at a time until
// something else comes up, then checks that the line or query ends properly and that the
// parameters fit together. Token arguments pass through skip_balanced_tokens into lists that grow
// by embed_param_token_push and that the caller releases with free_embed_token_list. Many errors
// only mark the result invalid and let parsing go on, so one line can give several reports.
constexpr unsigned tokens_per_run = 4;

// The order matters: the first four values index standard_names, the next two follow vendor_names,
// and prefix to if_empty index the table of lists in parameter(). Each value is also a bit number
// in seen.
enum embed_parameter : unsigned {
  PARAM_LIMIT,
  PARAM_PREFIX,
  PARAM_SUFFIX,
  PARAM_IF_EMPTY,
  PARAM_BASE64,
  PARAM_OFFSET,
  PARAM_UNKNOWN,
};

constexpr std::string_view standard_names[] = {"limit", "prefix", "suffix", "if_empty"};
constexpr std::string_view vendor_names[] = {"base64", "offset"};

const cpp_token *next_nonpadding(cpp_preprocessor *reader) {
  const cpp_token *token;
  do
    token = directive_token(reader, nullptr);
  while (token->type == CPP_PADDING);
  return token;
}

char opening_of(cpp_token_kind closing) {
  return closing == CPP_CLOSE_PAREN ? '(' : closing == CPP_CLOSE_SQUARE ? '[' : '{';
}

// CPP_EOF stands for "not an opening bracket"; skip_balanced_tokens has dealt with a real CPP_EOF
// before it asks.
cpp_token_kind closing_of(cpp_token_kind opening) {
  switch (opening) {
  case CPP_OPEN_PAREN:
    return CPP_CLOSE_PAREN;
  case CPP_OPEN_SQUARE:
    return CPP_CLOSE_SQUARE;
  case CPP_OPEN_BRACE:
    return CPP_CLOSE_BRACE;
  default:
    return CPP_EOF;
  }
}

// __name__ is name, for parameters and prefixes alike.
std::string_view without_underscores(std::string_view name) {
  // More than four characters are required so that something is left: __limit__ becomes limit,
  // while ____ stays as it is.
  if (name.size() > 4 && name.starts_with("__") && name.ends_with("__"))
    return name.substr(2, name.size() - 4);
  return name;
}

std::string_view name_of(const cpp_token *token) {
  return cpp_node_name(token->val.ident.node);
}

// The two tables do not mix: a bare offset and zeb::limit are both unknown. For zeb::offset the
// match is at i = 1, giving PARAM_BASE64 + 1, which is PARAM_OFFSET.
embed_parameter lookup(std::string_view prefix, bool prefixed, std::string_view name) {
  if (!prefixed) {
    for (unsigned i = 0; i < 4; i++)
      if (name == standard_names[i])
        return embed_parameter(i);
  } else if (prefix == "zeb") {
    for (unsigned i = 0; i < 2; i++)
      if (name == vendor_names[i])
        return embed_parameter(PARAM_BASE64 + i);
  }
  return PARAM_UNKNOWN;
}

struct parameter_parser {
  cpp_preprocessor *reader;
  cpp_embed_parameters *params;
  // The token read last and not yet dealt with. Code that reads from the reader directly, such as
  // skip_balanced_tokens, leaves it behind until the next advance().
  const cpp_token *token;
  bool valid = true;
  unsigned seen = 0;

  bool has_embed() const { return params->has_embed; }
  void advance() { token = next_nonpadding(reader); }

  void report(location_t location, const char *message, std::string_view prefix, bool prefixed,
              std::string_view name) {
    std::string full(prefix);
    if (prefixed)
      full += "::";
    full += name;
    cpp_report_error_at(reader, CPP_DL_ERROR, location, message, full.c_str());
  }

  // limit or zeb::offset: an #if expression up to the closing parenthesis.
  void read_number(embed_parameter which, bool duplicate) {
    // A query starts with the evaluator's stack cleared, so the first number parameter has to make
    // one; _cpp_has_embed_query frees it after the parse.
    if (has_embed() && !reader->expr.stack)
      _cpp_init_op_stack(reader);
    const std::uint64_t errors = reader->errors_reported;
    const std::uint64_t value = _cpp_evaluate_condition(reader, "#embed", token);
    // The value of an operand in error (negative, too large, a syntax
    // error) is no size to embed by.
    if (reader->errors_reported != errors)
      valid = false;
    // A repeated parameter is still evaluated, which consumes its tokens and reports its errors,
    // but the first value stays.
    if (duplicate)
      return;
    if (which == PARAM_LIMIT) {
      // A limit beyond what a signed size holds is no limit at all.
      params->limit = value > std::uint64_t(INT64_MAX) ? -1 : std::int64_t(value);
    } else if (value > std::uint64_t(INT64_MAX)) {
      cpp_report_error(reader, CPP_DL_ERROR, "too large %<zeb::offset%> argument");
      valid = false;
    } else {
      params->offset = std::int64_t(value);
    }
  }

  void read_base64(bool duplicate) {
    cpp_embed_token_list *list = duplicate ? nullptr : &params->base64;
    const cpp_option_block &o = reader->opts;
    advance();
    if (token->type != CPP_STRING) {
      cpp_report_error(reader, CPP_DL_ERROR, "expected character string literal");
      valid = false;
      // Steps over one wrong token, so that in zeb::base64(5) the parser ends on the closing
      // parenthesis, as it does after good strings.
      if (token->type != CPP_CLOSE_PAREN)
        advance();
      return;
    }
    while (token->type == CPP_STRING) {
      // Saved for queries too: the data to answer about is in them.
      if (list)
        embed_param_token_push(list, token);
      advance();
      // Preprocessed output splits long strings with a backslash.
      if (o.preprocessed && !o.directives_only && token->type == CPP_OTHER &&
          token->val.str.len == 1 && token->val.str.text[0] == '\\') {
        // The mode is 0 for this one read so that the string on the following line can be reached,
        // and goes back to 3 before the loop reads on.
        reader->state.directive_mode = 0;
        advance();
        reader->state.directive_mode = 3;
      }
    }
    if (token->type != CPP_CLOSE_PAREN) {
      cpp_report_error_at(reader, CPP_DL_ERROR, token->loc, "expected %<)%>");
      valid = false;
    }
  }

  // One parameter from its name; false when parsing cannot go on.
  bool parameter() {
    // Kept now because token moves on; reports about this parameter point at its name.
    const location_t location = token->loc;
    std::string_view prefix, name = name_of(token);
    bool prefixed = false;
    advance();
    if (token->type == CPP_SCOPE || token->type == CPP_COLON) {
      if (token->type == CPP_COLON) {
        // The scope operator may arrive as one CPP_SCOPE or as two colons, the first flagged. An
        // unflagged colon is no scope: it stays the current token, and a known name before it then
        // fails the check for an opening parenthesis.
        if (!(token->flags & TOKEN_COLON_SCOPE))
          goto not_prefixed;
        advance();
        if (token->type != CPP_COLON) {
          cpp_report_error(reader, CPP_DL_ERROR, "expected %<:%>");
          return false;
        }
      }
      advance();
      if (token->type != CPP_NAME) {
        cpp_report_error(reader, CPP_DL_ERROR, "expected parameter name");
        return false;
      }
      prefix = name;
      prefixed = true;
      name = name_of(token);
      advance();
    }
  not_prefixed:
    prefix = without_underscores(prefix);
    name = without_underscores(name);
    const embed_parameter which = lookup(prefix, prefixed, name);
    // A query gets no report, but valid turns false and the answer becomes 0. The argument is
    // skipped with its nested brackets, so foo(a, (b)) limit(4) still goes on to limit.
    if (which == PARAM_UNKNOWN) {
      if (!has_embed())
        report(location, "unknown embed parameter '%s'", prefix, prefixed, name);
      valid = false;
      if (token->type == CPP_OPEN_PAREN) {
        skip_balanced_tokens(reader, CPP_CLOSE_PAREN, nullptr, false);
        advance();
      }
      return true;
    }
    const bool duplicate = seen & (1u << which);
    if (duplicate) {
      report(location, "duplicate embed parameter '%s'", prefix, prefixed, name);
      valid = false;
    }
    seen |= 1u << which;
    // The unexpected token is not consumed. In "limit prefix(1)" the missing parenthesis is
    // reported and prefix is then parsed as the next parameter.
    if (token->type != CPP_OPEN_PAREN) {
      cpp_report_error_at(reader, CPP_DL_ERROR, location, "expected %<(%>");
      valid = false;
      return true;
    }
    switch (which) {
    case PARAM_LIMIT:
    case PARAM_OFFSET:
      read_number(which, duplicate);
      break;
    case PARAM_BASE64:
      read_base64(duplicate);
      break;
    default: {
      cpp_embed_token_list *lists[] = {nullptr, &params->prefix, &params->suffix,
                                       &params->if_empty};
      const bool saved_comments = reader->state.keep_comments;
      reader->state.keep_comments = !reader->opts.drop_comments;
      // Without a list the tokens are dropped, but their brackets are still checked, so a query or
      // a duplicate can fail here as well.
      valid &= skip_balanced_tokens(reader, CPP_CLOSE_PAREN,
                                    has_embed() || duplicate ? nullptr : lists[which], false);
      reader->state.keep_comments = saved_comments;
      break;
    }
    }
    // After a token list, token still shows the opening parenthesis although the closing one was
    // read; after base64 strings it is the closing one. One step leads to what follows in both
    // cases.
    advance();
    return true;
  }
};

} // namespace

// The list must start out zeroed: a null first_run.base is what triggers the first allocation.
// With runs of four, the fifth push finds next_slot at the limit and links a second run.
void embed_param_token_push(cpp_embed_token_list *list, const cpp_token *token) {
  if (!list->first_run.base) {
    _cpp_alloc_token_run(&list->first_run, tokens_per_run);
    list->first_run.prev = nullptr;
    list->current_run = &list->first_run;
    list->next_slot = list->first_run.base;
  }
  if (list->next_slot == list->current_run->limit) {
    cpp_token_run *run = list->current_run->next;
    if (!run) {
      run = static_cast<cpp_token_run *>(malloc_or_die(sizeof(cpp_token_run)));
      _cpp_alloc_token_run(run, tokens_per_run);
      run->prev = list->current_run;
      list->current_run->next = run;
    }
    list->current_run = run;
    list->next_slot = run->base;
  }
  *list->next_slot = *token;
  list->next_slot->flags |= TOKEN_NO_EXPAND;
  list->next_slot++;
  list->count++;
}

// The first run is a member of the list, so only its token array is freed, while later runs were
// allocated themselves and go as well. Clearing the list at the end makes a second call harmless
// and the list usable again.
void free_embed_token_list(cpp_embed_token_list *list) {
  if (list->count == 0 && !list->first_run.base)
    return;
  for (cpp_token_run *run = list->first_run.next; run;) {
    cpp_token_run *next = run->next;
    std::free(run->base);
    std::free(run);
    run = next;
  }
  std::free(list->first_run.base);
  *list = {};
}

bool skip_balanced_tokens(cpp_preprocessor *reader, cpp_token_kind closing,
                          cpp_embed_token_list *list, bool nested) {
  // The caller has read the opening bracket, so its closing kind is already due. For "a [b] )" the
  // stack grows by ']' at '[', shrinks at ']' and empties at ')', with a [ b ] saved.
  std::vector<cpp_token_kind> open{closing};
  bool saved = false, balanced = true;
  for (;;) {
    const cpp_token *token = directive_token(reader, nullptr);
    if (token->type == CPP_EOF) {
      // The end of a macro argument expanded ahead (a pushed context's)
      // stays for the argument's reader.
      if (reader->context->prev)
        _cpp_backup_tokens(reader, 1);
      // One report per bracket still open, the innermost first.
      for (auto level = open.rbegin(); level != open.rend(); ++level)
        cpp_report_error(reader, CPP_DL_ERROR, "unbalanced '%c'", opening_of(*level));
      return false;
    }
    // With nested set, the outermost closing token is saved like the others.
    const bool outermost_close = open.size() == 1 && !nested && token->type == open.back();
    if (list && !(token->type == CPP_PADDING && !saved) && !outermost_close) {
      embed_param_token_push(list, token);
      saved = true;
    }
    if (token->type == open.back()) {
      open.pop_back();
      if (open.empty())
        return balanced;
    } else if (cpp_token_kind inner = closing_of(token->type); inner != CPP_EOF) {
      open.push_back(inner);
    } else if (token->type == CPP_CLOSE_PAREN || token->type == CPP_CLOSE_SQUARE ||
               token->type == CPP_CLOSE_BRACE) {
      // A closing bracket of the wrong kind leaves the stack alone, and reading goes on to the one
      // that is due: "a ] )" reports ']' and ends at ')' with false.
      balanced = false;
      cpp_report_error(reader, CPP_DL_ERROR, "unbalanced '%c'",
                       token->type == CPP_CLOSE_PAREN    ? ')'
                       : token->type == CPP_CLOSE_SQUARE ? ']'
                                                         : '}');
    }
  }
}

bool parse_embed_parameters(cpp_preprocessor *reader, cpp_embed_parameters *params) {
  // The callers zero the structure, but a limit of 0 is a real one that selects nothing, so "not
  // given" needs its own value. An offset of 0 already means the start.
  params->limit = -1;
  parameter_parser parser{reader, params, next_nonpadding(reader)};
  while (parser.token->type == CPP_NAME)
    if (!parser.parameter())
      return false;
  const cpp_token *end = parser.token;
  // The end of the line is the proper end for a directive and an error for a query; a closing
  // parenthesis is the reverse.
  if (end->type == CPP_EOF) {
    if (params->has_embed) {
      cpp_report_error(reader, CPP_DL_ERROR, "expected %<)%>");
      // The end may be a macro argument's, expanded ahead: its reader
      // must see it.
      _cpp_backup_tokens(reader, 1);
      return false;
    }
  } else if (end->type != CPP_CLOSE_PAREN || !params->has_embed) {
    cpp_report_error(reader, CPP_DL_ERROR, "expected parameter name");
    return false;
  }
  const bool limited = parser.seen & ((1u << PARAM_LIMIT) | (1u << PARAM_OFFSET));
  // Base64 data comes from the directive itself and cannot be combined with limit or offset, while
  // preprocessed source must carry it. A query that breaks either rule gets false without a
  // report.
  if (params->base64.count) {
    if (limited) {
      if (!params->has_embed)
        cpp_report_error_at(reader, CPP_DL_ERROR, params->base64.first_run.base->loc,
                            "%<zeb::base64%> parameter conflicts with %<limit%> or "
                            "%<zeb::offset%> parameters");
      return false;
    }
  } else if (reader->opts.preprocessed) {
    if (!params->has_embed)
      cpp_report_error_at(reader, CPP_DL_ERROR, params->location,
                          "%<zeb::base64%> parameter required in preprocessed source");
    return false;
  }
  return parser.valid;
}
