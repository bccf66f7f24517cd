// The printer's declarators: the modifier stack that places qualifiers,
// pointers, references, arrays and function types around a name the way C++
// spells them (int (*)(), int (&) [10], void (A::*)() const).
#include "portability/demangle-printer.h"

namespace demangle_print {

namespace {

// Prints a type from the outside in while its spelling grows around the innermost part. Each
// pointer, reference, qualifier, array or function type pushes a record on p.modifiers, renders
// the type it wraps, and prints itself afterwards only if nothing deeper has marked the record as
// printed. Function and array types are what consume records early, because the pending ones must
// go inside their parentheses or ahead of their brackets. The records live in the frames of the
// functions that push them, so each function puts the old list head back before it returns.
// Template scopes travel with the records, since a modifier may print while other scopes are
// current.
bool is_cv_qualified(demangle_node_kind kind) {
  return kind == restrict_qualified || kind == volatile_qualified || kind == const_qualified;
}

// Switches to a record's template scopes for as long as it prints.
class scope_switch {
public:
  scope_switch(demangle_printer &printer, template_scope *scopes)
      : p(printer), held(printer.scopes) {
    p.scopes = scopes;
  }
  ~scope_switch() { p.scopes = held; }
  scope_switch(const scope_switch &) = delete;
  scope_switch &operator=(const scope_switch &) = delete;

private:
  demangle_printer &p;
  // The scope list to put back; the destructor does it on every exit, including the early returns
  // of render_pending_modifiers.
  template_scope *held;
};

// Clears the modifier stack for a scope.
class modifiers_cleared {
public:
  explicit modifiers_cleared(demangle_printer &printer) : p(printer), held(printer.modifiers) {
    p.modifiers = nullptr;
  }
  ~modifiers_cleared() { p.modifiers = held; }
  modifiers_cleared(const modifiers_cleared &) = delete;
  modifiers_cleared &operator=(const modifiers_cleared &) = delete;

private:
  demangle_printer &p;
  // The list head to put back. Clearing hides the records only from code that reads p.modifiers; a
  // list passed as an argument stays usable.
  modifier_record *held;
};

void render_function_declarator(demangle_printer &p, demangle_node *function,
                                modifier_record *list);
void render_array_suffix(demangle_printer &p, demangle_node *array, modifier_record *list);

// Prints the unprinted records of LIST; the prefix pass leaves the member
// qualifiers, which follow the parameter list, to the suffix pass.
void render_pending_modifiers(demangle_printer &p, modifier_record *list, bool suffix) {
  // The head is the record pushed last, so a pointer inside a reference prints as *&.
  for (modifier_record *record = list; record && !p.failed; record = record->next) {
    if (record->printed || (!suffix && is_member_qualifier(record->node->kind)))
      continue;
    // Marked before rendering, so that neither a nested pass over the same list nor the function
    // that pushed the record prints it again.
    record->printed = true;
    scope_switch scopes(p, record->scopes);
    switch (record->node->kind) {
    case function_type:
      // The nested declarator takes over the rest of the list, hence the return: a function
      // returning a function pointer comes out as void (*f())().
      render_function_declarator(p, record->node, record->next);
      return;
    case array_type:
      render_array_suffix(p, record->node, record->next);
      return;
    case local_name: {
      modifiers_cleared cleared(p);
      render_scope_and_name(p, record->node, true);
      // The records after the local name stay unprinted here; its member qualifiers are picked up
      // by the suffix pass once the parameters are out.
      return;
    }
    default:
      render_modifier(p, record->node);
      break;
    }
  }
}

// Prints everything of a function type but its return type: pending prefix modifiers, parameters,
// then what is left of LIST. For a pointer to a function returning int, "int " is already out, the
// pointer asks for parentheses, and (*) and () follow, giving int (*)().
void render_function_declarator(demangle_printer &p, demangle_node *function,
                                modifier_record *list) {
  bool parentheses = false, space = false, this_mark = false;
  // Only the unprinted run at the head counts. The first record that needs parentheses settles the
  // matter; without them a * would bind to the return type.
  for (modifier_record *record = list; record && !record->printed; record = record->next) {
    demangle_node_kind kind = record->node->kind;
    if (kind == pointer_to || kind == lvalue_reference_to || kind == rvalue_reference_to) {
      parentheses = true;
      break;
    }
    if (is_cv_qualified(kind) || kind == vendor_qualified || kind == complex_of ||
        kind == imaginary_of || kind == member_pointer_type) {
      parentheses = space = true;
      break;
    }
    if (kind == explicit_object_member)
      this_mark = true;
  }
  if (parentheses) {
    // Nested declarators such as (*(* stay tight, while qualifiers and member pointers force a
    // space. The next test keeps a space that is already there from being doubled.
    space = space || (p.last != '(' && p.last != '*');
    if (space && p.last != ' ')
      emit_char(p, ' ');
    emit_char(p, '(');
  }
  // Parameter types start with an empty stack, or they would print the modifiers of the enclosing
  // function type as their own.
  modifiers_cleared cleared(p);
  render_pending_modifiers(p, list, false);
  if (parentheses)
    emit_char(p, ')');
  emit_char(p, '(');
  if (this_mark)
    emit_text(p, "this ");
  if (function->right())
    render_node(p, function->right());
  emit_char(p, ')');
  // Member qualifiers skipped by the first pass come out here, as the const in void (A::*)()
  // const.
  render_pending_modifiers(p, list, true);
}

// Prints the pending modifiers, then one pair of brackets. An enclosing array goes first and
// without parentheses: for two arrays of three ints the inner one finds the outer pending, which
// prints " [2]", and then adds "[3]", giving int [2][3]. With a pending reference the result is
// int (&) [10].
void render_array_suffix(demangle_printer &p, demangle_node *array, modifier_record *list) {
  bool space = true;
  if (list) {
    bool parentheses = false;
    // The first unprinted record alone decides between parentheses and adjoining brackets.
    for (modifier_record *record = list; record; record = record->next) {
      if (record->printed)
        continue;
      if (record->node->kind == array_type)
        space = false;
      else
        parentheses = true;
      break;
    }
    if (parentheses)
      emit_text(p, " (");
    render_pending_modifiers(p, list, false);
    if (parentheses)
      emit_char(p, ')');
  }
  if (space)
    emit_char(p, ' ');
  emit_char(p, '[');
  if (array->left())
    render_node(p, array->left());
  emit_char(p, ']');
}

} // namespace

// Spells one modifier at the current position. Words carry their own leading space while * and &
// attach directly, as in char const*.
void render_modifier(demangle_printer &p, demangle_node *node) {
  switch (node->kind) {
  case restrict_qualified:
  case restrict_member:
    emit_text(p, " restrict");
    return;
  case volatile_qualified:
  case volatile_member:
    emit_text(p, " volatile");
    return;
  case const_qualified:
  case const_member:
    emit_text(p, " const");
    return;
  case lvalue_ref_member:
    emit_text(p, " &");
    return;
  case rvalue_ref_member:
    emit_text(p, " &&");
    return;
  case explicit_object_member:
    // Prints nothing, because render_function_declarator has already put "this " at the start of
    // the parameter list.
    return;
  case vendor_qualified:
    emit_char(p, ' ');
    render_node(p, node->right());
    return;
  case pointer_to:
    if (!java_style(p))
      emit_char(p, '*');
    return;
  case lvalue_reference_to:
    emit_char(p, '&');
    return;
  case rvalue_reference_to:
    emit_text(p, "&&");
    return;
  case complex_of:
    emit_text(p, " _Complex");
    return;
  case imaginary_of:
    emit_text(p, " _Imaginary");
    return;
  case member_pointer_type:
    // No space directly after an opening parenthesis: (A::*) but int A::*.
    if (p.last != '(')
      emit_char(p, ' ');
    render_node(p, node->left());
    emit_text(p, "::*");
    return;
  case vector_type:
    emit_text(p, " __vector(");
    render_node(p, node->left());
    emit_char(p, ')');
    return;
  case transaction_safe_member:
    emit_text(p, " transaction_safe");
    return;
  case noexcept_member:
  case throw_member:
    emit_text(p, node->kind == noexcept_member ? " noexcept" : " throw");
    if (node->right()) {
      emit_char(p, '(');
      render_node(p, node->right());
      emit_char(p, ')');
    }
    return;
  case name_with_type:
    render_node(p, node->left());
    return;
  default:
    render_node(p, node);
    return;
  }
}

// Offers NODE to whatever INNER turns out to be. A function or array type inside prints it in its
// proper place and sets the printed flag; for a plain type it follows the type, as in int*.
void render_modifier_path(demangle_printer &p, demangle_node *node, demangle_node *inner) {
  modifier_record record{p.modifiers, node, false, p.scopes};
  p.modifiers = &record;
  render_node(p, inner);
  if (!record.printed)
    render_modifier(p, node);
  p.modifiers = record.next;
}

// A qualifier already pending in the same group prints only once.
void render_cv_qualified(demangle_printer &p, demangle_node *node) {
  // Looks through the unprinted qualifiers at the head of the stack and stops at the first other
  // modifier, so const on both sides of a pointer still prints twice. If the charge is refused,
  // nothing is printed.
  for (modifier_record *record = p.modifiers; record; record = record->next) {
    if (!charge(p))
      return;
    if (record->printed)
      continue;
    if (!is_cv_qualified(record->node->kind))
      break;
    if (record->node->kind == node->kind) {
      render_node(p, node->left());
      return;
    }
  }
  render_modifier_path(p, node, node->left());
}

namespace {

// Copies the current template scopes, in their order, for PARAMETER; the
// records copied for an earlier save are shared.
bool save_scope(demangle_printer &p, const demangle_node *parameter) {
  saved_scope *saved = p.saved.add(parameter);
  if (!saved)
    return false;
  // The link to fill next; moving it along to each copy's next field keeps the order of the
  // original list.
  template_scope **slot = &saved->scopes;
  for (template_scope *scope = p.scopes; scope; scope = scope->next) {
    // A scope with a copy has had everything after it copied too, so the walk can link to that
    // copy and stop.
    if (scope->copy) {
      *slot = scope->copy;
      break;
    }
    // Copies are needed because a live scope may be a local of render_name_with_type, gone by the
    // time the reference prints again.
    template_scope *copy = p.saved.new_record();
    if (!copy || !charge(p))
      return false;
    *copy = {nullptr, scope->node, copy};
    // The copy also names itself as its copy, so saving while a saved list is current shares it
    // instead of duplicating it.
    scope->copy = copy;
    *slot = copy;
    slot = &copy->next;
  }
  return true;
}

} // namespace

// A reference printed again away from where it was first met resolves its
// parameter in the scopes saved then. Its own path record, when it is the
// innermost, does not count.
template_scope *reference_scopes(demangle_printer &p, const demangle_node *reference) {
  const saved_scope *saved = p.saved.find(reference->left());
  if (!saved)
    return p.scopes;
  // While the parameter, or this same reference further out, is still being printed, the current
  // scopes are the ones to use.
  for (const path_record *record = p.path; record; record = record->next) {
    if (!charge(p))
      return p.scopes;
    if (record->node == saved->node || (record != p.path && record->node == reference))
      return p.scopes;
  }
  return saved->scopes;
}

// References collapse through template parameters: T& and T&& print U& for
// T = U&; T& prints U& and T&& prints U&& for T = U&&.
void render_reference(demangle_printer &p, demangle_node *node) {
  template_scope *held_scopes = p.scopes;
  demangle_node *target = node->left();
  // With a nonzero lambda_parm_count the parameter is not resolved here and the reference prints
  // around it as it stands.
  if (p.lambda_parm_count == 0 && target && target->kind == template_param_ref) {
    if (p.saved.find(target)) {
      p.scopes = reference_scopes(p, node);
    } else if (!save_scope(p, target)) {
      fail(p);
      return;
    }
    target = resolve_with_pack_index(p, target->u.number);
    if (!target) {
      p.scopes = held_scopes;
      return;
    }
  }
  if (!target) {
    fail(p);
    return;
  }
  // An inner & wins over either kind and equal kinds merge, so the target's own node is pushed.
  // For T& with T = U&& the outer & is pushed around U instead, skipping the &&.
  if (target->kind == lvalue_reference_to || target->kind == node->kind)
    render_modifier_path(p, target, target->left());
  else if (target->kind == rvalue_reference_to && node->kind == lvalue_reference_to)
    render_modifier_path(p, node, target->left());
  else
    render_modifier_path(p, node, target);
  p.scopes = held_scopes;
}

void render_name_with_type(demangle_printer &p, demangle_node *node) {
  modifiers_cleared cleared(p);
  constexpr int max_slots = 4;
  demangle_node *slots[max_slots];
  int filled = 0;
  demangle_node *name = node->left();
  for (;;) {
    // Checked before storing, so the name and its member qualifiers fit in four slots together;
    // one more fails the print.
    if (!name || filled == max_slots) {
      fail(p);
      return;
    }
    slots[filled++] = name;
    if (!is_member_qualifier(name->kind))
      break;
    name = name->left();
  }
  // The member qualifiers of a local entity's name follow the parameter
  // list; the local name stays on top so that it prints first. The entity
  // itself (a local function template, a generic lambda's call operator)
  // is what binds the template parameters of the type.
  demangle_node *entity = name;
  if (name->kind == local_name) {
    demangle_node *inner = name->right();
    if (inner && inner->kind == default_argument_scope)
      inner = inner->u.numbered.child;
    while (inner && is_member_qualifier(inner->kind)) {
      if (filled == max_slots) {
        fail(p);
        return;
      }
      // Moves the local name up one slot and puts the qualifier beneath it: a lone local name with
      // a const inside becomes const, then local name.
      slots[filled] = slots[filled - 1];
      slots[filled - 1] = inner;
      ++filled;
      inner = inner->left();
    }
    if (!inner) {
      fail(p);
      return;
    }
    entity = inner;
  }
  modifier_record records[max_slots];
  for (int i = 0; i < filled; ++i) {
    // The last slot ends up at the head, so the name prints before its qualifiers. The records
    // keep the scopes from before the template's own is pushed: the name prints in the outer ones,
    // the type in the template's.
    records[i] = {p.modifiers, slots[i], false, p.scopes};
    p.modifiers = &records[i];
  }
  template_scope scope{p.scopes, entity, nullptr};
  bool pushed = entity->kind == template_instance;
  if (pushed) {
    p.scopes = &scope;
    // A requires-clause of the template's arguments moves to the type.
    demangle_node *clause = entity->right();
    if (clause && clause->kind == requires_clause) {
      // This relinks the tree itself. The clause's left child has to be read before it is
      // overwritten with the type.
      entity->u.children.right = clause->left();
      clause->u.children.left = node->right();
      node->u.children.right = clause;
    }
  }
  render_node(p, node->right());
  if (pushed)
    p.scopes = scope.next;
  // Whatever no function declarator has taken follows the type, name first.
  for (int i = filled - 1; i >= 0; --i) {
    if (!records[i].printed) {
      emit_char(p, ' ');
      render_modifier(p, records[i].node);
    }
  }
}

void render_function_type(demangle_printer &p, demangle_node *node) {
  int held_options = p.options;
  // The two options govern this function type only; return and parameter types inside it print in
  // the usual way.
  p.options &= ~(demangle_return_type_last | demangle_no_return_type);
  if (held_options & demangle_return_type_last) {
    render_function_declarator(p, node, p.modifiers);
    if (node->left())
      render_node(p, node->left());
  } else {
    bool printed = false;
    if (node->left() && !(held_options & demangle_no_return_type)) {
      // Pushed so that a return type that is itself a function pointer can wrap this declarator.
      // In that case the record comes back printed and the declarator below is skipped.
      modifier_record record{p.modifiers, node, false, p.scopes};
      p.modifiers = &record;
      render_node(p, node->left());
      p.modifiers = record.next;
      printed = record.printed;
      if (!printed)
        emit_char(p, ' ');
    }
    if (!printed)
      render_function_declarator(p, node, p.modifiers);
  }
  p.options = held_options;
}

// Qualifiers of an array apply to its elements: they print after the
// element type, before the brackets.
void render_array_type(demangle_printer &p, demangle_node *node) {
  modifier_record *outer = p.modifiers;
  modifier_record record{outer, node, false, p.scopes};
  p.modifiers = &record;
  // One slot for each of the three kinds that is_cv_qualified accepts.
  constexpr int max_copies = 3;
  modifier_record copies[max_copies];
  int copied = 0;
  for (modifier_record *r = outer; r && is_cv_qualified(r->node->kind); r = r->next) {
    if (r->printed)
      continue;
    if (copied == max_copies) {
      // The records above are locals, so the list must let go of them before this return as well.
      p.modifiers = outer;
      fail(p);
      return;
    }
    copies[copied] = {p.modifiers, r->node, false, r->scopes};
    p.modifiers = &copies[copied++];
    // The copy now stands for the original, which must not print again after the brackets. A const
    // array of three ints thus gives int const [3].
    r->printed = true;
  }
  render_node(p, node->right());
  p.modifiers = outer;
  // An array or function type among the elements has already printed these brackets.
  if (record.printed)
    return;
  for (int i = copied - 1; i >= 0; --i)
    if (!copies[i].printed)
      render_modifier(p, copies[i].node);
  render_array_suffix(p, node, outer);
}

} // namespace demangle_print
