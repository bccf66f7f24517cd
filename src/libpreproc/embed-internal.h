// #embed: the parameters of the directive and of __has_embed, the token
// lists they save, and the file side that turns a resource into tokens.
#pragma once

#include "libpreproc/internal.h"

#include <cstdint>
#include <vector>

// Tokens saved from a parameter, in runs of four; the first run is part
// of the list itself.
struct cpp_embed_token_list {
  cpp_token *next_slot;
  cpp_token_run first_run;
  cpp_token_run *current_run;
  std::uint64_t count;
};

struct cpp_embed_parameters {
  // Where the resource's name was written.
  location_t location;
  // For __has_embed: unknown parameters are no errors, nothing is saved.
  bool has_embed;
  // -1 when not given.
  std::int64_t limit;
  std::int64_t offset;
  cpp_embed_token_list prefix, suffix, if_empty, base64;
};

// Appends a copy of TOKEN, which is not to be expanded again.
void embed_param_token_push(cpp_embed_token_list *list, const cpp_token *token);
void free_embed_token_list(cpp_embed_token_list *list);
// Calls VISIT on each saved token in order.
template <typename Visit> void for_each_embed_token(const cpp_embed_token_list &list, Visit visit) {
  std::uint64_t left = list.count;
  for (const cpp_token_run *run = &list.first_run; run && left; run = run->next)
    for (const cpp_token *token = run->base; token != run->limit && left; ++token, --left)
      visit(*token);
}

// Reads the tokens up to the CLOSING kind that matches an opening already
// read, saving them in LIST when given (not the outermost closing token,
// nor padding before anything was saved). Nesting is kept on a stack of
// its own, so no depth of brackets can exhaust the machine stack. False
// after an unbalanced bracket was reported.
bool skip_balanced_tokens(cpp_preprocessor *reader, cpp_token_kind closing,
                          cpp_embed_token_list *list, bool nested);
// Reads the parameters of #embed up to the end of the line, or of
// __has_embed up to its closing parenthesis; true when they are valid.
bool parse_embed_parameters(cpp_preprocessor *reader, cpp_embed_parameters *params);

// The file side of #embed and __has_embed: 0 when the resource is not
// found, else for a query 1 with data and 2 without; a directive's tokens
// go to the reader's directive token and one token context.
int _cpp_embed_resource(cpp_preprocessor *reader, const char *name, bool angle,
                        cpp_embed_parameters *params);

// Hands the tokens for SIZE bytes of DATA (which must outlive the reader's
// tokens) to the token stream; false after "too large" was reported.
bool _cpp_push_embed_tokens(cpp_preprocessor *reader, const cpp_embed_parameters &params,
                            const unsigned char *data, std::uint64_t size, const char *path);

// __has_embed once its resource NAME (written at LOCATION) was read: reads
// the parameters up to the closing parenthesis and answers 0 (not found,
// or invalid parameters), 1 (data) or 2 (no data).
int _cpp_has_embed_query(cpp_preprocessor *reader, const char *name, bool angle,
                         location_t location);

// The lengths of the CPP_EMBED chunks for LENGTH bytes of at most MAXIMUM
// each: a short last chunk (under 32 bytes) takes 64 from the one before.
std::vector<std::uint64_t> _cpp_embed_chunk_lengths(std::uint64_t length, std::uint64_t maximum);
// Decodes base64 TEXT of LENGTH bytes into OUT; false when it is not
// valid base64.
bool _cpp_decode_base64(const unsigned char *text, std::size_t length,
                        std::vector<unsigned char> *out);
