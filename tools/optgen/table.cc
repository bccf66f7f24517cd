// Derivation of the generated option table from the definitions.
#include "table.h"

#include "portability/char-classes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace optgen {

namespace {

// Turns the parsed definitions into a table whose option codes are positions in the strcmp order
// of the option texts. build_table first gives each option its code, flags and code name, then
// links the rows to prefixes, alias targets, enumerations and variables. Level and implication
// records follow, because they look at variables the second pass assigned, and extra record fields
// come last. The table keeps pointers into the definitions, which must therefore outlive it
// unchanged.
bool report(const source_pos &pos, const std::string &message) {
  std::fprintf(stderr, "%s:%d: %s\n", pos.file.c_str(), pos.line, message.c_str());
  // Constant false, so that "return report(...)" and "ok = report(...)" print the message and
  // record the failure in one step.
  return false;
}

// The C type of the record field that a row of KIND writes.
const char *field_type(const option_def &def) {
  switch (def.kind) {
  case var_kind::string:
    return "const char *";
  case var_kind::deferred:
    return "void *";
  case var_kind::size:
    return "int64_t";
  default:
    // The optional is dereferenced untested, so "wide" must remain one of the switch words. The
    // switch matters only for the kinds that reach this default.
    return (def.switches & (1u << *switch_bit("wide"))) ? "int64_t" : "int";
  }
}

const char *field_c_type(const std::string &type) {
  if (type == "int")
    return "int";
  if (type == "int64")
    return "int64_t";
  if (type == "unsigned")
    return "unsigned";
  if (type == "uint64")
    return "uint64_t";
  if (type == "bool")
    return "bool";
  if (type == "string")
    return "const char *";
  // Any name not matched above, "pointer" among them, ends up here.
  return "void *";
}

// Options may share one variable: the first use creates it, and later uses get the same index in
// OUT provided that their C type is spelled the same.
bool add_variable(option_table &table, std::map<std::string, int> &index, const std::string &name,
                  const std::string &type, const std::optional<int64_t> &init,
                  const source_pos &pos, int &out) {
  auto it = index.find(name);
  if (it == index.end()) {
    out = static_cast<int>(table.variables.size());
    index.emplace(name, out);
    table.variables.push_back({name, type, init, pos});
    return true;
  }
  variable &v = table.variables[it->second];
  out = it->second;
  if (v.c_type != type)
    return report(pos, "variable '" + name + "' is " + type + " here but " + v.c_type + " at " +
                           v.pos.file + ":" + std::to_string(v.pos.line));
  // An initial value may come from any of the sharing options. If the first gives none and the
  // second gives 2, the variable starts at 2; a third may repeat 2 or stay silent, but 3 is an
  // error.
  if (init) {
    if (v.init && *v.init != *init)
      return report(pos, "variable '" + name + "' has two different initial values");
    v.init = init;
  }
  return true;
}

// The code of TEXT, or false after a message naming WHAT.
bool find_code(const option_table &table, const std::string &text, const source_pos &pos,
               const char *what, uint32_t &code) {
  auto it = table.code_of.find(text);
  if (it == table.code_of.end())
    return report(pos, std::string(what) + " '" + text + "' is not an option");
  code = it->second;
  return true;
}

bool resolve_levels_and_implications(option_table &table) {
  bool ok = true;
  for (const level_def &def : table.defs->levels) {
    level_row row{&def, 0};
    if (!find_code(table, def.option, def.pos, "level option", row.code))
      ok = false;
    else if (table.rows[row.code].def->alias != alias_kind::none)
      ok = report(def.pos, "level option '" + def.option + "' is an alias");
    else
      table.levels.push_back(row);
  }
  // Implied options are tested in the explicitly-set record, so they and the
  // options whose values decide an implied value need variables.
  auto with_variable = [&](const std::string &text, const source_pos &pos, const char *what,
                           uint32_t &code) {
    if (!find_code(table, text, pos, what, code))
      return false;
    if (table.rows[code].variable < 0)
      return report(pos, std::string(what) + " '" + text + "' has no variable");
    return true;
  };
  // A record is checked to its end even after a failed lookup, because &= on bool does not
  // short-circuit; each bad name gets its own message.
  for (const implication_def &def : table.defs->implications) {
    implication_row row;
    row.def = &def;
    bool found = find_code(table, def.trigger, def.pos, "trigger", row.trigger);
    if (def.implied) {
      uint32_t code = 0;
      found &= with_variable(*def.implied, def.pos, "implied option", code);
      row.implied = static_cast<int>(code);
    }
    for (const std::string &text : def.when_all) {
      uint32_t code = 0;
      found &= with_variable(text, def.pos, "option", code);
      row.when_all.push_back(code);
    }
    // After a failed lookup the row may hold the placeholder code 0, which is a real option's
    // code, so such a row must be dropped.
    if (found)
      table.implications.push_back(std::move(row));
    ok &= found;
  }
  return ok;
}

} // namespace

std::string code_name(const std::string &text) {
  // '+' reads as 'x' ("-Wc++-compat" is OPT_Wcxx_compat); a final '=' or ','
  // becomes '_', an inner '=' "_eq_" and a final '-' "_dash", so that
  // "-Wshadow=local" and "-Wshadow-local" or "-finline-limit=" and
  // "-finline-limit-" keep apart.
  std::string name = "OPT_";
  // Starts at 1 to leave out the leading '-'. "-Wshadow=local" gives OPT_Wshadow_eq_local,
  // "-finline-limit=" gives OPT_finline_limit_ and "-finline-limit-" gives OPT_finline_limit_dash.
  for (size_t i = 1; i < text.size(); i++) {
    char c = text[i];
    bool last = i + 1 == text.size();
    if (is_alnum_char(c))
      name += c;
    else if (c == '+')
      name += 'x';
    else if (c == '=' && !last)
      name += "_eq_";
    else if (c == '-' && last)
      name += "_dash";
    else
      name += '_';
  }
  return name;
}

bool build_table(const definitions &defs, option_table &table) {
  table.defs = &defs;
  std::vector<const option_def *> sorted;
  sorted.reserve(defs.options.size());
  for (const option_def &def : defs.options)
    sorted.push_back(&def);
  // This order fixes the codes and is what a binary search over the texts relies on. It also puts
  // a prefix before every longer text that starts with it.
  std::sort(sorted.begin(), sorted.end(), [](const option_def *a, const option_def *b) {
    return std::strcmp(a->text.c_str(), b->text.c_str()) < 0;
  });

  bool ok = true;
  const uint32_t count = static_cast<uint32_t>(sorted.size());
  std::map<std::string, const option_def *> codes_seen;
  for (uint32_t i = 0; i < count; i++) {
    const option_def *def = sorted[i];
    if (!table.code_of.emplace(def->text, i).second) {
      ok = report(def->pos, "option '" + def->text + "' is defined twice");
      // No row is pushed for a duplicate, so from here on row positions and codes disagree; the
      // return after this loop keeps the second pass from using them.
      continue;
    }
    table_row row;
    row.def = def;
    row.code_name = code_name(def->text);
    // Distinct texts can still map to one name: "-a-b" and "-a_b" both give OPT_a_b.
    auto [it, fresh] = codes_seen.emplace(row.code_name, def);
    if (!fresh)
      ok = report(def->pos, "options '" + def->text + "' and '" + it->second->text +
                                "' have the same code name " + row.code_name);
    // Languages use bits 0 to 15 and classes bits 16 and up, so the two masks share one word
    // without overlap.
    row.flags = def->languages | def->classes;
    if (def->joined)
      row.flags |= 1u << *class_bit("joined");
    if (def->separate)
      row.flags |= 1u << *class_bit("separate");
    table.rows.push_back(std::move(row));
  }
  if (!ok)
    return false;

  // An enumeration's index is its position in the vector, so order_enumerations has to run before
  // build_table, as main does.
  for (size_t e = 0; e < defs.enums.size(); e++)
    if (!table.enum_of.emplace(defs.enums[e].name, static_cast<int>(e)).second)
      ok = report(defs.enums[e].pos, "enumeration '" + defs.enums[e].name + "' is defined twice");

  const uint32_t joined_bit = 1u << *class_bit("joined");
  std::map<std::string, int> var_index;
  // Needs the first pass complete, since an alias or cancelled option may sort after the row that
  // names it.
  for (uint32_t i = 0; i < count; i++) {
    table_row &row = table.rows[i];
    const option_def &def = *row.def;

    // The longest other joined option whose text is a proper prefix of this
    // one; lookup walks these links after its binary search.
    row.back_chain = count;
    // For "-Wformat=2" this tries "-Wformat=" first and goes down to "-W", skipping prefixes that
    // are not joined options. A link always points to a smaller code, so following the chain ends;
    // count marks its end.
    for (size_t len = def.text.size() - 1; len > 1; len--) {
      auto it = table.code_of.find(def.text.substr(0, len));
      if (it != table.code_of.end() && (table.rows[it->second].flags & joined_bit)) {
        row.back_chain = it->second;
        break;
      }
    }

    // Values from count up cannot be option codes. With 100 options, codes run from 0 to 99, 100
    // means no alias, 102 ignored and 103 removed.
    switch (def.alias) {
    case alias_kind::none:
      row.alias_target = count;
      break;
    case alias_kind::ignored:
      row.alias_target = count + 2;
      break;
    case alias_kind::removed:
      row.alias_target = count + 3;
      break;
    case alias_kind::option: {
      auto it = table.code_of.find(def.alias_target);
      if (it == table.code_of.end())
        ok = report(def.pos, "alias target '" + def.alias_target + "' of '" + def.text +
                                 "' is not an option");
      else
        row.alias_target = it->second;
      break;
    }
    }

    if (def.cancels == "self") {
      row.negative_index = static_cast<int32_t>(i);
    } else if (!def.cancels.empty()) {
      auto it = table.code_of.find(def.cancels);
      if (it == table.code_of.end())
        ok = report(def.pos, "'" + def.text + "' cancels unknown option '" + def.cancels + "'");
      else
        row.negative_index = static_cast<int32_t>(it->second);
    }

    if (!def.enumeration.empty()) {
      auto it = table.enum_of.find(def.enumeration);
      if (it == table.enum_of.end())
        ok = report(def.pos, "unknown enumeration '" + def.enumeration + "'");
      else
        row.enum_index = it->second;
    }

    if (!def.variable.empty())
      ok &= add_variable(table, var_index, def.variable, field_type(def), def.init, def.pos,
                         row.variable);
    else if (def.init)
      ok = report(def.pos, "'" + def.text + "' has an initial value but no variable");
  }
  ok &= resolve_levels_and_implications(table);
  for (const field_def &field : defs.fields) {
    // The index also holds the fields added so far, so a field name used twice is refused here as
    // well.
    if (var_index.count(field.name))
      ok = report(field.pos, "field '" + field.name + "' is also an option variable");
    int unused;
    ok &= add_variable(table, var_index, field.name, field_c_type(field.type), field.init,
                       field.pos, unused);
  }
  return ok;
}

} // namespace optgen
