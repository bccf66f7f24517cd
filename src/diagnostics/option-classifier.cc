#include "diagnostics/option-classifier.h"

#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/option-query.h"
#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

namespace diagnostics {

void option_classifier::init(int n_opts) {
  m_n_opts = n_opts;
  m_classify_diagnostic = nullptr;
  // Zeroed entries read as kind::unspecified. With no options the table stays null, and the range
  // check in classify_diagnostic turns every option away before reading it.
  if (n_opts > 0)
    m_classify_diagnostic = static_cast<kind *>(calloc_or_die(uint64_t(n_opts), sizeof(kind)));
  m_classification_history = vec<pragma_history_entry>();
  m_push_list = vec<int>();
}

void option_classifier::fini() {
  std::free(m_classify_diagnostic);
  m_classify_diagnostic = nullptr;
  m_classification_history.free_storage();
  m_push_list.free_storage();
}

kind option_classifier::classify_diagnostic(const context *ctx, option_id option, kind new_kind,
                                            location_t where) {
  if (option < 0 || option >= m_n_opts || int(new_kind) >= num_kinds || int(new_kind) < 0)
    return kind::unspecified;

  kind old_kind = m_classify_diagnostic[option];

  if (where == 0) {
    m_classify_diagnostic[option] = new_kind;
    return old_kind;
  }

  if (old_kind == kind::unspecified) {
    const option_query *query = ctx ? ctx->get_option_query() : nullptr;
    old_kind = !query || query->enabled_p(option) ? kind::any : kind::ignored;
    m_classify_diagnostic[option] = old_kind;
  }

  for (unsigned i = m_classification_history.length(); i-- > 0;)
    if (m_classification_history[i].option == option) {
      old_kind = kind(m_classification_history[i].kind);
      break;
    }

  m_classification_history.safe_push({where, option, int32_t(new_kind)});
  return old_kind;
}

void option_classifier::push() {
  m_push_list.safe_push(int(m_classification_history.length()));
}

// With two entries at the push and two more since, the marker lands at index 4 holding 2, and a
// lookup that reaches it goes on at index 1. Without a matching push it holds 0, which ends the
// walk for that location.
void option_classifier::pop(location_t where) {
  int saved_length = m_push_list.is_empty() ? 0 : m_push_list.pop();
  m_classification_history.safe_push({where, saved_length, int32_t(kind::pop)});
}

// Whether a pragma at PRAGMA_LOC is in force at LOC.
static bool at_or_before_p(location_t pragma_loc, location_t loc) {
  if (!line_table)
    return pragma_loc <= loc;
  return linemap_compare_locations(line_table, pragma_loc, loc) >= 0;
}

kind option_classifier::kind_from_pragma_history(diagnostic_record *diagnostic) const {
  const unsigned n_entries = m_classification_history.length();
  if (n_entries == 0)
    return kind::unspecified;
  // Locations are tried in order; the first with a matching entry settles the kind.
  for (location_t loc : diagnostic->m_iinfo.m_ilocs) {
    int i = int(n_entries) - 1;
    while (i >= 0) {
      const pragma_history_entry &entry = m_classification_history[unsigned(i)];
      if (at_or_before_p(entry.location, loc)) {
        // Tested before the option, since a marker's option field is a length that could equal an
        // option's number.
        if (entry.kind == int32_t(kind::pop)) {
          // Skip back over the pushed stretch; a marker from a damaged
          // image that points forwards must not loop.
          i = (entry.option < i ? entry.option : i) - 1;
          continue;
        }
        if (entry.option == 0 || entry.option == diagnostic->m_option_id) {
          // An unspecified entry still ends the search but leaves the record's kind alone.
          if (entry.kind != int32_t(kind::unspecified))
            diagnostic->m_kind = kind(entry.kind);
          return kind(entry.kind);
        }
      }
      i--;
    }
  }
  return kind::unspecified;
}

kind option_classifier::get_current_override(option_id option) const {
  wox_assert(option >= 0 && option < m_n_opts);
  return m_classify_diagnostic[option];
}

int option_classifier::pch_save(FILE *stream) const {
  // The counts go first so that pch_restore can size both vectors before reading into them. The
  // per-option table is not part of the image.
  const uint32_t counts[2] = {m_classification_history.length(), m_push_list.length()};
  if (std::fwrite(counts, sizeof counts, 1, stream) != 1)
    return -1;
  if (counts[0] && std::fwrite(m_classification_history.address(), sizeof(pragma_history_entry),
                               counts[0], stream) != counts[0])
    return -1;
  if (counts[1] && std::fwrite(m_push_list.address(), sizeof(int), counts[1], stream) != counts[1])
    return -1;
  return 0;
}

int option_classifier::pch_restore(FILE *stream) {
  uint32_t counts[2];
  if (std::fread(counts, sizeof counts, 1, stream) != 1)
    return -1;
  wox_assert(m_classification_history.is_empty());
  wox_assert(m_push_list.is_empty());
  m_classification_history.safe_grow(counts[0], true);
  m_push_list.safe_grow(counts[1], true);
  if (counts[0] && std::fread(m_classification_history.address(), sizeof(pragma_history_entry),
                              counts[0], stream) != counts[0])
    return -1;
  if (counts[1] && std::fread(m_push_list.address(), sizeof(int), counts[1], stream) != counts[1])
    return -1;
  return 0;
}

} // namespace diagnostics
