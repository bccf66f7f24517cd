// Compares the option table row by row with the lists in option-lists.txt:
// missing-argument messages, aliases and their arguments, ignored and
// removed rows, and the rows grouped by driver class and argument shape.
#include "options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds the contents of option-lists.txt and checks the generated option table against them.
// read_lists() parses the file once, and the tests share the result read-only. Each record starts
// with its kind, which decides whether the rest of the line becomes messages, aliases, ignored or
// removed names, or a group of rows. The tests then walk option_table in order and compare both
// ways where they can, so that a row missing from the lists shows up as well as a wrong entry.
struct lists {
  std::map<std::string, std::string> missing; // option -> message
  struct alias {
    std::string target;
    std::string positive, negative; // "" for none
    // True for an alias-arg record, which gives the two argument texts; a plain alias record can
    // only add the word "negated".
    bool with_arguments = false;
    bool negated = false;
  };
  std::map<std::string, alias> aliases;
  std::set<std::string> ignored, removed;
  std::map<std::string, std::vector<std::string>> groups;
};

// A word, or a double-quoted text (quotes dropped) that may hold blanks;
// a bare "-" reads as no text.
void next_item(std::istringstream &in, std::string &out) {
  in >> std::ws;
  // The quoted form reads up to the next quote, with no escapes. It is also the way to write a
  // real "-" as text, which -I needs as the alias argument of --include-barrier; unquoted it would
  // be cleared below.
  if (in.peek() == '"') {
    in.get();
    std::getline(in, out, '"');
  } else if (in >> out && out == "-") {
    out.clear();
  }
}

const lists &read_lists() {
  // The static is initialised on the first call, so failures while reading are reported in
  // whichever test gets here first.
  static lists l = [] {
    lists out;
    std::ifstream file(WOX_TEST_SOURCE_DIR "/options/option-lists.txt");
    // EXPECT and not ASSERT, since the lambda returns a value. An unreadable file leaves the lists
    // empty, and the size checks in the tests then fail too.
    EXPECT_TRUE(file.good());
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty() || line[0] == '#')
        continue;
      std::istringstream in(line);
      std::string kind, item;
      in >> kind;
      if (kind == "missing") {
        std::string message;
        next_item(in, message);
        // One message serves all options that follow it on the line.
        while (in >> item)
          out.missing[item] = message;
      } else if (kind == "alias-arg" || kind == "alias") {
        std::string option;
        lists::alias a;
        in >> option >> a.target;
        a.with_arguments = kind == "alias-arg";
        if (a.with_arguments) {
          next_item(in, a.positive);
          next_item(in, a.negative);
        } else {
          // The word is optional: at the end of the line the read fails and negated stays false.
          a.negated = static_cast<bool>(in >> item) && item == "negated";
        }
        out.aliases[option] = a;
      } else if (kind == "ignored" || kind == "removed") {
        while (in >> item)
          (kind == "ignored" ? out.ignored : out.removed).insert(item);
      } else if (kind == "group") {
        std::string name;
        in >> name;
        while (in >> item)
          out.groups[name].push_back(item);
      } else {
        ADD_FAILURE() << "unknown record " << line;
      }
    }
    return out;
  }();
  return l;
}

// Turns null into "", the same form next_item() gives a bare "-", so that missing texts compare
// equal.
std::string text_of(const char *p) {
  return p ? p : "";
}

TEST(OptionLists, MissingArgumentMessages) {
  const lists &l = read_lists();
  EXPECT_EQ(l.missing.size(), 49u);
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    auto it = l.missing.find(r.option_text);
    if (it == l.missing.end())
      EXPECT_EQ(r.missing_argument_message, nullptr) << r.option_text;
    else
      EXPECT_EQ(text_of(r.missing_argument_message), it->second) << r.option_text;
  }
}

TEST(OptionLists, AliasesAndTheirArguments) {
  const lists &l = read_lists();
  EXPECT_EQ(l.aliases.size(), 44u + 168u);
  size_t aliases = 0;
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    auto it = l.aliases.find(r.option_text);
    // Covers rows without an alias as well as ignored and removed ones, whose pseudo-codes lie
    // above OPTION_COUNT. Those have their own lists, checked in the next test.
    if (r.alias_target >= OPTION_COUNT) {
      EXPECT_TRUE(it == l.aliases.end()) << r.option_text << " is listed as an alias";
      continue;
    }
    aliases++;
    ASSERT_TRUE(it != l.aliases.end()) << r.option_text << " is an alias not in the lists";
    const lists::alias &a = it->second;
    EXPECT_STREQ(option_table[r.alias_target].option_text, a.target.c_str()) << r.option_text;
    EXPECT_EQ(text_of(r.alias_argument), a.positive) << r.option_text;
    EXPECT_EQ(text_of(r.negative_alias_argument), a.negative) << r.option_text;
    EXPECT_EQ(bool(r.negative_alias), a.negated) << r.option_text;
  }
  // Every alias in the table was found in the lists, so equal counts mean the lists name no alias
  // that the table lacks.
  EXPECT_EQ(aliases, l.aliases.size());
}

TEST(OptionLists, IgnoredAndRemoved) {
  const lists &l = read_lists();
  EXPECT_EQ(l.ignored.size(), 52u);
  EXPECT_EQ(l.removed.size(), 57u);
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    EXPECT_EQ(r.alias_target == SPECIAL_IGNORE, l.ignored.count(r.option_text) == 1)
        << r.option_text;
    EXPECT_EQ(r.alias_target == SPECIAL_REMOVED, l.removed.count(r.option_text) == 1)
        << r.option_text;
  }
}

TEST(OptionLists, RowsByDriverClassAndArgumentShape) {
  const lists &l = read_lists();
  // Names are appended in table order and compared as vectors, so the lists must keep that order
  // too.
  std::map<std::string, std::vector<std::string>> groups;
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    bool driver = r.flags & OPTION_DRIVER;
    bool joined = r.flags & OPTION_JOINED, separate = r.flags & OPTION_SEPARATE;
    const char *shape = joined && separate ? "joined-or-separate"
                        : joined           ? "joined"
                        : separate         ? "separate"
                                           : "none";
    // Every row falls into one of eight groups, driver or other times four shapes. The four
    // driver-only groups below bring the total to the 12 expected in the lists.
    groups[std::string(driver ? "driver-" : "other-") + shape].push_back(r.option_text);
    if (!driver)
      continue;
    if (r.flags & OPTION_COMMON)
      groups["driver-common"].push_back(r.option_text);
    if (r.reject_negative)
      groups["driver-reject-negative"].push_back(r.option_text);
    if (r.missing_argument_ok)
      groups["driver-missing-argument-ok"].push_back(r.option_text);
    if (r.flags & OPTION_UNDOCUMENTED)
      groups["driver-undocumented"].push_back(r.option_text);
    EXPECT_FALSE(r.flags & OPTION_TARGET) << r.option_text;
  }
  EXPECT_EQ(l.groups.size(), 12u);
  // operator[] yields an empty vector for a name not computed above. A listed group has at least
  // one member, so a misspelt group name fails here.
  for (const auto &[name, expected] : l.groups)
    EXPECT_EQ(groups[name], expected) << name;
}

} // namespace
