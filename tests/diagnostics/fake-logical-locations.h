// A logical-location manager over a table of entries with names, kinds and
// parents, and client data hooks that hand it out together with a current
// logical location. Keys are the entries' addresses.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "portability/alloc-or-die.h"

#include <deque>
#include <string>

// Gives tests a hand-filled set of logical locations in place of a real front end. A test adds
// entries to the manager, uses the address of each returned entry as its key or as another entry's
// parent, and may set the hooks' current location to one of them. The manager turns a key back
// into its entry by a cast, so a key must be the address of a live entry.
struct fake_logical_location {
  std::string short_name;
  std::string full_name; // empty for none
  std::string decorated_name;
  int kind = 0;
  const fake_logical_location *parent = nullptr;
};

class fake_logical_location_manager : public diagnostics::logical_location_manager {
public:
  const fake_logical_location &add(fake_logical_location entry) {
    // A deque does not move its elements when one is appended at the end, so earlier references,
    // keys and parent pointers stay valid. A vector could move them.
    m_entries.push_back(std::move(entry));
    return m_entries.back();
  }

  void dump(FILE *, int) const override {}
  maybe_owned_text get_short_name(diagnostics::logical_location loc) const override {
    return text(entry(loc).short_name);
  }
  maybe_owned_text get_full_name(diagnostics::logical_location loc) const override {
    return text(entry(loc).full_name);
  }
  maybe_owned_text get_decorated_name(diagnostics::logical_location loc) const override {
    return text(entry(loc).decorated_name);
  }
  diagnostics::logical_location_kind
  get_location_kind(diagnostics::logical_location loc) const override {
    return diagnostics::logical_location_kind(entry(loc).kind);
  }
  maybe_owned_text get_path_display_name(diagnostics::logical_location loc) const override {
    return text(entry(loc).full_name);
  }
  diagnostics::logical_location
  get_parent_location(diagnostics::logical_location loc) const override {
    return entry(loc).parent;
  }

private:
  static const fake_logical_location &entry(diagnostics::logical_location loc) {
    // Nothing is checked here: a null key, such as the parent of a root entry, must not be passed
    // to the getters.
    return *static_cast<const fake_logical_location *>(loc);
  }
  // Owned copies, so that callers' freeing is exercised.
  static maybe_owned_text text(const std::string &s) {
    // An empty string becomes a text without content, so an entry without a full name reports
    // none.
    return s.empty() ? maybe_owned_text() : maybe_owned_text::owned(strdup_or_die(s.c_str()));
  }

  std::deque<fake_logical_location> m_entries;
};

class fake_client_data_hooks : public diagnostics::client_data_hooks {
public:
  explicit fake_client_data_hooks(const fake_logical_location_manager &manager)
      : m_manager(manager) {}
  const diagnostics::client_version_info *get_tool_info() const override { return nullptr; }
  const diagnostics::logical_location_manager *find_logical_location_manager() const override {
    return &m_manager;
  }
  diagnostics::logical_location get_current_logical_location() const override { return m_current; }
  const char *get_source_language(const char *) const override { return nullptr; }
  void add_invocation_properties(json::object &) const override {}

  // Public so that a test can set it directly. Null means there is no current location.
  diagnostics::logical_location m_current = nullptr;

private:
  // Held by reference, so the manager must outlive the hooks.
  const fake_logical_location_manager &m_manager;
};
