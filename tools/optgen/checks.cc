// Checks that the definitions describe a table the option decoder can rely
// on, and that they meet the figures recorded in the "expect" records.
#include "checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace optgen {

namespace {

// Walks a finished option table and reports every row, cancel ring and enumeration that breaks the
// rules, then compares counts taken from the table with the expected figures. The four passes in
// run are independent: each goes ahead after an earlier one has failed, and all report through
// fail, which clears the shared ok_ flag. Rows refer to each other and to enumerations by index,
// so the passes follow those numbers through table_ and defs_ and change neither. The table and
// its definitions must outlive the checker, which holds references to them.
class checker {
public:
  explicit checker(const option_table &table) : table_(table), defs_(*table.defs) {}

  bool run() {
    check_rows();
    check_rings();
    check_enums();
    check_expectations();
    return ok_;
  }

private:
  void fail(const source_pos &pos, const std::string &message) {
    std::fprintf(stderr, "%s:%d: %s\n", pos.file.c_str(), pos.line, message.c_str());
    ok_ = false;
  }

  bool has_switch(const option_def &def, const char *name) const {
    // NAME must be one of the nonempty switch_words, because the optional is dereferenced without
    // a test.
    return def.switches & (1u << *switch_bit(name));
  }

  void check_rows() {
    const size_t count = table_.rows.size();
    for (size_t i = 0; i < count; i++) {
      const table_row &row = table_.rows[i];
      const option_def &def = *row.def;
      auto bad = [&](const std::string &what) { fail(def.pos, "'" + def.text + "': " + what); };
      // Equal texts compare as 0 and fail too, so this also rules out duplicate options.
      if (i > 0 && std::strcmp(table_.rows[i - 1].def->text.c_str(), def.text.c_str()) >= 0)
        bad("rows are not in byte order");
      // The size counts the leading '-', hence 256 here for 255 characters after it.
      if (def.text.size() > 256)
        bad("option text longer than 255 characters after its '-'");
      // Only rows of this alias kind have a target, so alias_target must be a valid row index
      // here. A chain of aliases is accepted just for rows marked separate-alias.
      if (def.alias == alias_kind::option) {
        const table_row &target = table_.rows[row.alias_target];
        if (target.def->alias != alias_kind::none && !has_switch(def, "separate-alias"))
          bad("alias of an alias '" + target.def->text + "'");
      }
      if (def.alias != alias_kind::none && !def.variable.empty())
        bad("an alias has no variable of its own");
      // Ignored and removed rows count as aliases elsewhere in this loop, but they have no target,
      // so they may not carry alias arguments either.
      if (def.alias != alias_kind::option &&
          (def.alias_argument || def.negative_alias_argument || has_switch(def, "negative-alias")))
        bad("alias arguments without an alias target");
      if (def.negative_alias_argument && !def.alias_argument)
        bad("negative alias argument without a positive one");
      // An argument's kind says how the argument is read, so a row that only
      // passes its text on (-D, -Werror=, --output=) is a string row too.
      if (def.kind != var_kind::integer && def.kind != var_kind::string && def.variable.empty() &&
          def.alias == alias_kind::none)
        bad(std::string("a ") + var_kind_name(def.kind) + " option needs a variable");
      if (def.kind == var_kind::string && !def.joined && !def.separate)
        bad("a string option takes an argument");
      // True when exactly one of the two is present: kind=enum without an enumeration, or an
      // enumeration on another kind.
      if ((def.kind == var_kind::enumeration) != !def.enumeration.empty())
        bad("enumerations go with kind=enum");
      if (def.kind == var_kind::enumeration && (def.value < 0 || def.value > 2))
        bad("an enumerated option's value is 0, 1 (exclusive sets) or 2 (OR-ed list)");
      if (def.range && !has_switch(def, "unsigned") && !has_switch(def, "wide"))
        bad("a range needs an unsigned or wide argument");
      // Rows of any alias kind are exempt, so an alias may carry these attributes without being
      // joined or separate.
      if ((has_switch(def, "unsigned") || def.enumeration.size() || has_switch(def, "byte-size") ||
           has_switch(def, "missing-argument-ok") || has_switch(def, "lower-case")) &&
          !def.joined && !def.separate && def.alias == alias_kind::none)
        bad("argument attributes on an option without an argument");
      if (def.kind == var_kind::size && !(has_switch(def, "wide") && has_switch(def, "byte-size")))
        bad("a size option is wide and takes byte-size units");
      // A negative index means the row has no enumeration. The list rules depend on the using
      // row's value, so an enumeration shared by two list options is checked once for each.
      if (row.enum_index >= 0) {
        const enum_def &e = defs_.enums[row.enum_index];
        if (def.value == 1 || def.value == 2)
          check_list_enum(e, def.value, def);
      }
    }
  }

  // A ring links options that cancel each other: following the links from
  // any member must come back to it.  A joined member may instead lead into
  // a ring of options without argument ("-cpp=" into "-cpp" and "-nocpp"),
  // since a joined option never cancels an earlier one.
  void check_rings() {
    const size_t count = table_.rows.size();
    const uint32_t joined = 1u << *class_bit("joined");
    for (size_t i = 0; i < count; i++) {
      const table_row &row = table_.rows[i];
      // A negative link means the option cancels nothing, and a link to itself means it cancels
      // only itself; neither forms a ring.
      if (row.negative_index < 0 || static_cast<size_t>(row.negative_index) == i)
        continue;
      size_t at = i;
      bool back = false;
      // A ring has at most COUNT members, so a walk that has not returned after COUNT steps never
      // will. Links 0 to 1, 1 to 2 and 2 to 0 bring row 0 back on the third step. If row 3 leads
      // to row 1, its walk circles through 1, 2 and 0 without meeting 3, and the bound ends it.
      for (size_t steps = 0; steps < count && !back; steps++) {
        int32_t next = table_.rows[at].negative_index;
        // The chain ran into a row that links nowhere or to itself. The pass stops at this first
        // broken chain, so other rows on the same chain do not repeat the message.
        if (next < 0 || static_cast<size_t>(next) == at) {
          fail(row.def->pos, "the ring of '" + row.def->text + "' does not close");
          return;
        }
        at = static_cast<size_t>(next);
        back = at == i;
      }
      if (!back && !(row.flags & joined))
        fail(row.def->pos, "the ring of '" + row.def->text + "' does not come back to it");
    }
  }

  void check_list_enum(const enum_def &e, int64_t list, const option_def &user) {
    if (list == 2) {
      // A power of two shares no bit with its predecessor: 4 & 3 is 0, but 6 & 5 is 4. Zero would
      // pass that test, so it is excluded by the sign test before it.
      for (const enum_value_def &v : e.values)
        if (v.set != 0 || v.value <= 0 || (v.value & (v.value - 1)) != 0)
          fail(v.pos, "values of '" + e.name + "' (an OR-ed list of '" + user.text +
                          "') must be powers of two without a set");
      return;
    }
    int highest = 0;
    std::set<int> sets;
    for (const enum_value_def &v : e.values) {
      if (v.set < 1 || v.set > 64)
        fail(v.pos, "values of '" + e.name + "' need a set number from 1 to 64");
      sets.insert(v.set);
      highest = std::max(highest, v.set);
    }
    // Without gaps, the number of distinct sets equals the highest number: sets 1 and 3 give two
    // sets but a highest of 3. A set below 1 could hide a gap from this comparison, but it has
    // already been reported above.
    if (highest < 2 || static_cast<int>(sets.size()) != highest)
      fail(e.pos, "the sets of '" + e.name + "' must run without gap from 1 to at least 2");
  }

  void check_enums() {
    for (const enum_def &e : defs_.enums) {
      if (e.values.empty())
        fail(e.pos, "enumeration '" + e.name + "' has no values");
      for (size_t i = 0; i < e.values.size(); i++) {
        const enum_value_def &v = e.values[i];
        if (i > 0 && std::strcmp(e.values[i - 1].text.c_str(), v.text.c_str()) >= 0)
          fail(v.pos, "values of '" + e.name + "' are not in byte order of their text");
        // 0 is let through because it stands for a value without a set.
        if (v.set < 0 || v.set > 64)
          fail(v.pos, "set numbers run from 1 to 64");
        if (!v.canonical)
          continue;
        // Values may share a number as long as none of them is canonical. All other entries are
        // compared, not just neighbours, since the list is ordered by text and not by number.
        for (const enum_value_def &other : e.values)
          if (&other != &v && other.value == v.value)
            fail(v.pos, "'" + v.text + "' shares its value with '" + other.text +
                            "', so neither can be canonical");
      }
    }
  }

  void check_expectations() {
    std::map<std::string, int64_t> figures = measure();
    for (const expectation &e : defs_.expectations) {
      auto it = figures.find(e.what);
      // An unknown name is told apart from a wrong count, so a misspelt expectation does not pass
      // as a count of zero.
      if (it == figures.end())
        fail(e.pos, "nothing is counted as '" + e.what + "'");
      else if (it->second != e.count)
        fail(e.pos, "expected " + std::to_string(e.count) + " for '" + e.what +
                        "', the definitions give " + std::to_string(it->second));
    }
  }

  // The keys are matched literally against the words of an "expect" record joined by single
  // spaces, so renaming a key here requires the same change in the definition files.
  std::map<std::string, int64_t> measure() const {
    std::map<std::string, int64_t> n;
    // Known names are seeded with 0 so that a figure no row contributes to can still be expected
    // to be 0, instead of being reported as not counted.
    for (const char *w : class_words)
      n[std::string("class ") + w] = 0;
    for (const char *w : switch_words)
      if (*w)
        n[std::string("switch ") + w] = 0;
    // The bound has to cover each variable kind, or an unused one would be unknown to the
    // expectations.
    for (int k = 0; k < 8; k++)
      n[std::string("kind ") + var_kind_name(static_cast<var_kind>(k))] = 0;
    for (const char *w : {"no-variable", "no-help", "missing-message", "warning-message", "alias",
                          "alias-with-argument", "ignored", "removed", "cancels-self", "ring",
                          "range", "driver-common", "driver-reject-negative",
                          "driver-missing-argument-ok", "driver-undocumented", "driver-target"})
      n[w] = 0;
    const uint32_t driver = 1u << *class_bit("driver");
    for (size_t i = 0; i < table_.rows.size(); i++) {
      const table_row &row = table_.rows[i];
      const option_def &def = *row.def;
      for (const char *w : class_words)
        if (row.flags & (1u << *class_bit(w)))
          n[std::string("class ") + w]++;
      for (const char *w : switch_words)
        if (*w && has_switch(def, w))
          n[std::string("switch ") + w]++;
      n[std::string("kind ") + var_kind_name(def.kind)]++;
      n["no-variable"] += def.variable.empty();
      n["no-help"] += !def.help;
      n["missing-message"] += def.missing_message.has_value();
      n["warning-message"] += def.warning_message.has_value();
      n["alias"] += def.alias == alias_kind::option;
      n["alias-with-argument"] += def.alias_argument.has_value();
      n["ignored"] += def.alias == alias_kind::ignored;
      n["removed"] += def.alias == alias_kind::removed;
      // The two figures are disjoint: at row 5, a link to 5 counts as cancels-self and a link to 6
      // as ring, while a negative link counts as neither. A joined row that only leads into a ring
      // is counted under ring as well.
      n["cancels-self"] += row.negative_index == static_cast<int32_t>(i);
      n["ring"] += row.negative_index >= 0 && row.negative_index != static_cast<int32_t>(i);
      n["range"] += def.range.has_value();
      // The figures with the "driver-" prefix cover only rows that carry the driver class.
      if (row.flags & driver) {
        n["driver-common"] += (row.flags & (1u << *class_bit("common"))) != 0;
        n["driver-reject-negative"] += has_switch(def, "reject-negative");
        n["driver-missing-argument-ok"] += has_switch(def, "missing-argument-ok");
        n["driver-undocumented"] += (row.flags & (1u << *class_bit("undocumented"))) != 0;
        n["driver-target"] += (row.flags & (1u << *class_bit("target"))) != 0;
      }
    }
    n["rows"] = static_cast<int64_t>(table_.rows.size());
    n["enums"] = static_cast<int64_t>(defs_.enums.size());
    int64_t values = 0;
    for (const enum_def &e : defs_.enums)
      values += static_cast<int64_t>(e.values.size());
    n["enum-values"] = values;
    n["remaps"] = static_cast<int64_t>(defs_.remaps.size());
    n["level suite"] = n["level target"] = n["implications"] = 0;
    for (const level_row &row : table_.levels)
      n[row.def->target ? "level target" : "level suite"]++;
    std::set<uint32_t> triggers;
    // Rows without an implied option are left out of both figures. Three implying rows with
    // triggers 7, 7 and 9 give 3 implications but 2 triggers.
    for (const implication_row &row : table_.implications) {
      n["implications"] += row.implied >= 0;
      if (row.implied >= 0)
        triggers.insert(row.trigger);
    }
    n["implication triggers"] = static_cast<int64_t>(triggers.size());
    return n;
  }

  const option_table &table_;
  const definitions &defs_;
  bool ok_ = true;
};

} // namespace

bool check_table(const option_table &table) {
  return checker(table).run();
}

} // namespace optgen
