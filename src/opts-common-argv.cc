// Decoding of a whole command line, and the pruning of options that later
// options cancel.
#include "opts-common.h"

#include "opts.h"
#include "portability/alloc-or-die.h"

#include <cstring>

namespace {

// What "-fdiagnostics-plain-output" stands for, in this order.
const char *const plain_output_options[] = {
    "-fno-diagnostics-show-caret",
    "-fno-diagnostics-show-line-numbers",
    "-fdiagnostics-color=never",
    "-fdiagnostics-urls=never",
    "-fdiagnostics-path-format=separate-events",
    "-fdiagnostics-text-art-charset=none",
    "-fno-diagnostics-show-event-links",
    "-fno-diagnostics-show-nesting",
};
constexpr unsigned plain_output_count = sizeof plain_output_options / sizeof *plain_output_options;

bool is_plain_output(const char *element) {
  return (element[1] == '-' || element[1] == 'f') &&
         std::strcmp(element + 2, "diagnostics-plain-output") == 0;
}

// The options of which only the last counts and which act before all others.
const size_t front_options[] = {OPT_Wcomplain_wrong_lang, OPT_fdiagnostics_color_,
                                OPT_fdiagnostics_urls_};
constexpr unsigned front_count = sizeof front_options / sizeof *front_options;

int front_slot(size_t code) {
  for (unsigned i = 0; i < front_count; i++)
    if (front_options[i] == code)
      return int(i);
  return -1;
}

// Whether a joined row still takes part in cancelling: only a self-negating
// one that refuses the negative form does.
bool cancellable(const option_descriptor &row, size_t code) {
  return !(row.flags & OPTION_JOINED) ||
         (row.reject_negative && row.negative_index == static_cast<int32_t>(code));
}

// Whether the option with CODE takes part in cancelling: it has a ring of
// negations and is no joined row that lets it be cut short.
bool takes_part(size_t code) {
  const option_descriptor &row = option_table[code];
  return row.negative_index != -1 && cancellable(row, code);
}

// A joined first element followed by the caller's elements from AT on: one
// option takes at most four elements and the decoder looks at most one past
// them, so four of the caller's and a null suffice.
struct param_elements {
  param_elements(const char *first, unsigned argc, const char *const *argv, unsigned at) {
    elements[0] = first;
    for (unsigned k = 1; k < 5 && at < argc; k++)
      elements[k] = argv[at++];
  }
  const char *elements[6] = {};
};

} // namespace

void decode_argv_options_unpruned(unsigned argc, const char *const *argv, unsigned lang_mask,
                                  decoded_option **decoded, unsigned *count) {
  unsigned allocated = argc;
  decoded_option *out =
      static_cast<decoded_option *>(malloc_or_die(uint64_t(allocated) * sizeof *out));
  unsigned n = 0;
  if (argc > 0) {
    decoded_option &program = out[n++];
    generate_input_file_option(argv[0], &program);
    program.code = SPECIAL_PROGRAM_NAME;
  }
  for (unsigned i = 1; i < argc;) {
    const char *element = argv[i];
    if (element[0] != '-' || !element[1]) {
      generate_input_file_option(element, &out[n++]);
      i++;
      continue;
    }
    if (std::strcmp(element, "--param") == 0 && i + 1 < argc) {
      // The pair is decoded as one joined element built here: the caller's
      // words stay as they are, since their owner (an @file's vector, for
      // one) frees what it holds.
      param_elements joined(option_concat("--param=", argv[i + 1], nullptr), argc, argv, i + 2);
      i += 1 + unsigned(decode_cmdline_option(joined.elements, lang_mask, &out[n++]));
      continue;
    }
    if (is_plain_output(element)) {
      allocated += plain_output_count - 1;
      out = static_cast<decoded_option *>(realloc_or_die(out, uint64_t(allocated) * sizeof *out));
      for (const char *option : plain_output_options) {
        const char *elements[] = {option, nullptr};
        decode_cmdline_option(elements, lang_mask, &out[n++]);
      }
      i++;
      continue;
    }
    // The element array ends at argc; decoding reads at most to the null
    // after it, which the caller's vector must provide.
    unsigned used = unsigned(decode_cmdline_option(argv + i, lang_mask, &out[n++]));
    i += used;
  }
  *decoded = out;
  *count = n;
}

void decode_argv_options(unsigned argc, const char *const *argv, unsigned lang_mask,
                         decoded_option **decoded, unsigned *count) {
  decode_argv_options_unpruned(argc, argv, lang_mask, decoded, count);
  prune_options(decoded, count);
}

// Walks from the end, so that the codes that later entries cancel are known
// when an entry is reached: linear in the number of options.
void prune_options(decoded_option **decoded, unsigned *count) {
  decoded_option *old = *decoded;
  const unsigned n = *count;
  bool *keep = static_cast<bool *>(calloc_or_die(n, sizeof(bool)));
  bool *cancelled = static_cast<bool *>(calloc_or_die(OPTION_COUNT, sizeof(bool)));
  int front[front_count] = {-1, -1, -1};

  for (unsigned i = n; i-- > 0;) {
    const decoded_option &d = old[i];
    if ((d.errors & ~ERROR_WRONG_LANGUAGE) || d.code >= OPTION_COUNT) {
      keep[i] = true;
      continue;
    }
    bool part = takes_part(d.code);
    int slot = front_slot(d.code);
    if (slot >= 0) {
      if (front[slot] < 0)
        front[slot] = int(i);
    } else {
      keep[i] = !part || !cancelled[d.code];
    }
    if (!part)
      continue;
    // Every code on the ring from this row back to itself is cancelled for
    // the entries before; a chain that does not come back stops after
    // OPTION_COUNT links.
    size_t at = d.code;
    for (size_t steps = 0; steps < OPTION_COUNT; steps++) {
      int32_t next = option_table[at].negative_index;
      if (next < 0)
        break;
      at = size_t(next);
      cancelled[at] = true;
      if (at == d.code)
        break;
    }
  }

  decoded_option *pruned =
      static_cast<decoded_option *>(malloc_or_die(uint64_t(n) * sizeof *pruned));
  unsigned m = 0;
  for (unsigned i = 0; i < n; i++) {
    if (i == 1)
      for (int slot : front)
        if (slot >= 0)
          pruned[m++] = old[slot];
    if (keep[i])
      pruned[m++] = old[i];
  }
  std::free(keep);
  std::free(cancelled);
  std::free(old);
  *decoded = static_cast<decoded_option *>(realloc_or_die(pruned, uint64_t(m) * sizeof *pruned));
  *count = m;
}

bool option_cancels(size_t later, size_t earlier) {
  if (later >= OPTION_COUNT || earlier >= OPTION_COUNT || !takes_part(later) ||
      !takes_part(earlier) || front_slot(earlier) >= 0)
    return false;
  size_t at = later;
  for (size_t steps = 0; steps < OPTION_COUNT; steps++) {
    int32_t next = option_table[at].negative_index;
    if (next < 0)
      return false;
    at = size_t(next);
    if (at == earlier)
      return true;
    if (at == later)
      return false;
  }
  return false;
}
