/*
 * Classifies logical locations, dumps a client's hooks and forwards hook calls through chains.
 * Each forwarding method first asks target() for the real hooks, then makes the same call on them.
 * The target is looked up anew on each call and nothing is cached.
 */
#include "diagnostics/client-data-hooks.h"

#include "dump-helpers.h"
#include "wox-assert.h"

namespace diagnostics {

bool logical_location_manager::function_p(logical_location loc) const {
  switch (get_location_kind(loc)) {
  case logical_location_kind::function:
  case logical_location_kind::member:
    return true;
  case logical_location_kind::unknown:
  case logical_location_kind::module_:
  case logical_location_kind::namespace_:
  case logical_location_kind::type:
  case logical_location_kind::return_type:
  case logical_location_kind::parameter:
  case logical_location_kind::variable:
    return false;
  default:
    // Kinds from element onwards end up here, so a manager that reports them must not be asked
    // this question.
    wox_unreachable();
  }
}

void client_data_hooks::dump(FILE *out, int indent) const {
  dump_heading(out, indent, "logical location manager");
  // The lookup is virtual, so dumping a chain shows the manager of its target.
  if (const logical_location_manager *manager = find_logical_location_manager())
    manager->dump(out, indent + 2);
  else
    dump_none_line(out, indent + 2);
}

const client_data_hooks *client_data_hooks_chain::target() const {
  const client_data_hooks *hooks = m_inner;
  // A dynamic_cast of null yields null, so the walk stops at the chain's end as well as at the
  // first non-chain hooks. A chain around a chain around plain hooks takes two steps.
  while (const auto *chain = dynamic_cast<const client_data_hooks_chain *>(hooks))
    hooks = chain->m_inner;
  return hooks;
}

const client_version_info *client_data_hooks_chain::get_tool_info() const {
  const client_data_hooks *hooks = target();
  return hooks ? hooks->get_tool_info() : nullptr;
}

const logical_location_manager *client_data_hooks_chain::find_logical_location_manager() const {
  const client_data_hooks *hooks = target();
  return hooks ? hooks->find_logical_location_manager() : nullptr;
}

logical_location client_data_hooks_chain::get_current_logical_location() const {
  const client_data_hooks *hooks = target();
  return hooks ? hooks->get_current_logical_location() : nullptr;
}

const char *client_data_hooks_chain::get_source_language(const char *filename) const {
  const client_data_hooks *hooks = target();
  return hooks ? hooks->get_source_language(filename) : nullptr;
}

void client_data_hooks_chain::add_invocation_properties(json::object &invocation) const {
  // Without a target the invocation object stays as it was.
  if (const client_data_hooks *hooks = target())
    hooks->add_invocation_properties(invocation);
}

} // namespace diagnostics
