// A test-only s-expression dump of the demangler's node tree, so that the
// reader can be checked before and apart from the printer.
//   identifier           "text"
//   builtin_type         {name}
//   argument lists       (argument_list e1 e2 ...) with the chain flattened
//   number payloads      (kind N)
//   operators            (operator_ref CODE)
//   anything else        (kind left right), a null left as nil and a null
//                        right left out
#pragma once

#include "portability/demangle-reader.h"

#include <string>

namespace demangle_test {

inline void dump_node(const demangle_node *node, std::string &out);

inline void dump_child(const demangle_node *node, std::string &out) {
  out += ' ';
  dump_node(node, out);
}

inline void dump_node(const demangle_node *node, std::string &out) {
  if (!node) {
    out += "nil";
    return;
  }
  switch (node->kind) {
  case identifier:
    out += '"';
    out.append(node->u.text.text, size_t(node->u.text.length));
    out += '"';
    return;
  case builtin_type:
    out += '{';
    out += node->u.builtin->name;
    out += '}';
    return;
  default:
    break;
  }
  out += '(';
  out += demangle_node_kind_names[node->kind];
  switch (node->kind) {
  case std_abbreviation:
    out += " \"";
    out.append(node->u.text.text, size_t(node->u.text.length));
    out += '"';
    break;
  case template_param_ref:
  case function_param_ref:
  case number:
  case unnamed_type:
    out += ' ' + std::to_string(node->u.number);
    break;
  case character:
    out += " '" + std::string(1, char(node->u.character)) + "'";
    break;
  case operator_ref:
    out += ' ';
    out += node->u.op->code;
    break;
  case vendor_operator:
    out += ' ' + std::to_string(node->u.vendor_operator.operand_count);
    dump_child(node->u.vendor_operator.name, out);
    break;
  case constructor:
  case destructor:
    out += ' ' + std::to_string(node->u.structor.kind);
    dump_child(node->u.structor.name, out);
    break;
  case float_n_type:
    out += ' ' + std::to_string(node->u.extended_builtin.width);
    if (node->u.extended_builtin.suffix)
      out += std::string(" ") + node->u.extended_builtin.suffix;
    break;
  case closure_type:
  case default_argument_scope:
    out += ' ' + std::to_string(node->u.numbered.number);
    dump_child(node->u.numbered.child, out);
    break;
  case argument_list:
  case template_argument_list:
    for (const demangle_node *link = node; link; link = link->right()) {
      dump_child(link->left(), out);
      if (link->right() && link->right()->kind != node->kind) {
        out += " . ";
        dump_node(link->right(), out);
        break;
      }
    }
    break;
  default:
    dump_child(node->left(), out);
    if (node->right())
      dump_child(node->right(), out);
    break;
  }
  out += ')';
}

// The dump of TEXT's tree under OPTIONS, or "failed".
inline std::string dump_parse(const char *text, int options) {
  std::string out;
  auto consume = [](demangle_node *root, int, void *context) {
    dump_node(root, *static_cast<std::string *>(context));
    return 1;
  };
  if (!demangle_parse(text, options, consume, &out))
    return "failed";
  return out;
}

// Whether TEXT reads into a tree under OPTIONS, without walking the tree
// (deep trees would need a deep dump).
inline bool parses(const char *text, int options) {
  return demangle_parse(
      text, options, [](demangle_node *, int, void *) { return 1; }, nullptr);
}

} // namespace demangle_test
