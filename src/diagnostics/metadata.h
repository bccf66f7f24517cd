// What a diagnostic can carry beside its message: a CWE identifier, the
// rules it reports on, and graphs made only when an output wants them.
#pragma once

#include "lazily-created.h"
#include "vec.h"

namespace json {
class object;
}

namespace diagnostics {

namespace digraphs {
class digraph;
// The graphs of one diagnostic.
class lazy_digraphs : public lazily_created<auto_delete_vec<digraph>> {};
} // namespace digraphs

// A rule (of a coding standard, say) that a diagnostic reports on.
class rule_reference {
public:
  virtual ~rule_reference() {}
  // Heap texts the caller frees; the URL may be null.
  virtual char *make_rule_text() const = 0;
  virtual char *make_rule_url() const = 0;
};

class diagnostic_rule_info {
public:
  diagnostic_rule_info() = default;
  diagnostic_rule_info(const diagnostic_rule_info &) = delete;
  diagnostic_rule_info &operator=(const diagnostic_rule_info &) = delete;
  virtual ~diagnostic_rule_info() = default;

  // 0 for none.
  void add_cwe(int cwe) { m_cwe = cwe; }
  int get_cwe() const { return m_cwe; }

  // RULE is borrowed and must outlive the metadata.
  void add_rule(const rule_reference &rule) { m_rules.safe_push(&rule); }
  unsigned get_num_rules() const { return m_rules.length(); }
  const rule_reference &get_rule(unsigned idx) const { return *m_rules[idx]; }

  // LAZY is borrowed; null for none.
  void set_lazy_digraphs(const digraphs::lazy_digraphs *lazy) { m_lazy_digraphs = lazy; }
  const digraphs::lazy_digraphs *get_lazy_digraphs() const { return m_lazy_digraphs; }

  // Extra SARIF properties of the diagnostic's result; none by default.
  virtual void add_sarif_properties(json::object &) const {}

private:
  int m_cwe = 0;
  auto_vec<const rule_reference *> m_rules;
  const digraphs::lazy_digraphs *m_lazy_digraphs = nullptr;
};

} // namespace diagnostics
