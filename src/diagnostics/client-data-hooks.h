// Services that the client of the diagnostics engine (a front end) may
// supply: tool information, logical locations (functions, types, ...) and
// the source language of a file. The drivers supply none.
#pragma once

#include "maybe-owned-text.h"

#include <cstdio>

namespace json {
class object;
}

namespace diagnostics {

class client_version_info;

// An opaque, non-null key owned by the client.
using logical_location = const void *;

enum class logical_location_kind : int {
  unknown = 0,
  function,
  member,
  module_,
  namespace_,
  type,
  return_type,
  parameter,
  variable,
  element,
  attribute,
  text,
  comment,
  processing_instruction,
  dtd,
  declaration,
  object,
  array,
  property,
  value,
};

class logical_location_manager {
public:
  virtual ~logical_location_manager() {}
  virtual void dump(FILE *out, int indent) const = 0;
  virtual maybe_owned_text get_short_name(logical_location loc) const = 0;
  virtual maybe_owned_text get_full_name(logical_location loc) const = 0;
  virtual maybe_owned_text get_decorated_name(logical_location loc) const = 0;
  virtual logical_location_kind get_location_kind(logical_location loc) const = 0;
  virtual maybe_owned_text get_path_display_name(logical_location loc) const = 0;
  virtual logical_location get_parent_location(logical_location loc) const = 0;

  // Functions and members; kinds after variable are a contract failure.
  bool function_p(logical_location loc) const;
};

class client_data_hooks {
public:
  virtual ~client_data_hooks() {}
  virtual const client_version_info *get_tool_info() const = 0;
  virtual const logical_location_manager *find_logical_location_manager() const = 0;
  virtual logical_location get_current_logical_location() const = 0;
  virtual const char *get_source_language(const char *filename) const = 0;
  virtual void add_invocation_properties(json::object &invocation) const = 0;

  void dump(FILE *out, int indent) const;
  void dump() const { dump(stderr, 0); }
};

// Forwards every operation to the first hooks down the chain of inner
// pointers that are not themselves a chain; answers nothing when the chain
// ends in null.
class client_data_hooks_chain : public client_data_hooks {
public:
  explicit client_data_hooks_chain(const client_data_hooks *inner) : m_inner(inner) {}

  const client_version_info *get_tool_info() const override;
  const logical_location_manager *find_logical_location_manager() const override;
  logical_location get_current_logical_location() const override;
  const char *get_source_language(const char *filename) const override;
  void add_invocation_properties(json::object &invocation) const override;

private:
  const client_data_hooks *target() const;

  const client_data_hooks *m_inner;
};

} // namespace diagnostics
