// The cost of printing argument packs and long argument lists: the text of
// pack expansions of many elements, and the printer's steps, which must
// grow linearly with the elements (steps, not time, are measured); and the
// bound of the index that makes them linear.
#include "portability/demangle-chain-index.h"
#include "portability/demangle-printer.h"
#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int with_parameters = demangle_with_parameters;

struct measured_print {
  std::optional<std::string> text;
  demangle_print_cost cost{};
};

void append(const char *text, size_t length, void *context) {
  static_cast<std::string *>(context)->append(text, length);
}

measured_print print_measured(const std::string &name, int options) {
  measured_print result;
  auto consume = [](demangle_node *root, int options, void *context) {
    auto *result = static_cast<measured_print *>(context);
    std::string text;
    if (render_tree_measured(options, root, append, &text, &result->cost))
      result->text = text;
    return 1;
  };
  demangle_parse(name.c_str(), options, consume, &result);
  return result;
}

// COUNT copies of TEXT joined by ", ".
std::string joined(const std::string &text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += (i ? ", " : "") + text;
  return out;
}

// T_ names template parameter 0, Tn_ parameter n + 1.
std::string parameter(int index) {
  return index == 0 ? "T_" : "T" + std::to_string(index - 1) + "_";
}

// f<char x FAR, pack of N ints, pack of N doubles>, whose parameters expand
// a pattern naming both packs: int (*)(double) for each element. Parameter
// FAR and the elements past the first few are looked up through the index.
std::string two_packs_name(int far, int n) {
  return "_Z1fI" + std::string(size_t(far), 'c') + "J" + std::string(size_t(n), 'i') + "EJ" +
         std::string(size_t(n), 'd') + "EEvDpPF" + parameter(far) + parameter(far + 1) + "E";
}

std::string two_packs_text(int far, int n) {
  return "void f<" + joined("char", far) + ", " + joined("int", n) + ", " + joined("double", n) +
         ">(" + joined("int (*)(double)", n) + ")";
}

// A pack of N ints, its expansion as the first parameter and COPIES more
// through the expansion's substitution (S_ f, S0_ T_, S1_ DpT_).
std::string repeated_expansion_name(int n, int copies) {
  std::string name = "_Z1fIJ" + std::string(size_t(n), 'i') + "EEvDpT_";
  for (int i = 0; i < copies; ++i)
    name += "S1_";
  return name;
}

// A closure whose head declares N type parameters and whose parameters
// are N references to the last one.
std::string closure_name(int n) {
  std::string name = "_Z1fUl";
  for (int i = 0; i < n; ++i)
    name += "Ty";
  for (int i = 0; i < n; ++i)
    name += parameter(n - 1);
  return name + "E_";
}

TEST(DemanglePackCost, LongExpansionsPrintInFull) {
  // Names that printed only \failed when each element walked its pack
  // from the start. 65 expansions of 500 ints: 165,006 characters.
  measured_print repeated = print_measured(repeated_expansion_name(500, 64), with_parameters);
  std::string ints = joined("int", 500);
  ASSERT_TRUE(repeated.text.has_value());
  EXPECT_EQ(*repeated.text, "void f<" + ints + ">(" + joined(ints, 65) + ")");
  EXPECT_EQ(repeated.text->size(), 165006u);
  // Nine expansions of a thousand rvalue references (S2_ is DpOT_).
  std::string name = "_Z1fIJ" + std::string(1000, 'i') + "EEvDpOT_";
  for (int i = 0; i < 8; ++i)
    name += "S2_";
  measured_print references = print_measured(name, with_parameters | demangle_no_recursion_limit);
  ASSERT_TRUE(references.text.has_value());
  EXPECT_EQ(*references.text,
            "void f<" + joined("int", 1000) + ">(" + joined(joined("int&&", 1000), 9) + ")");
  // A pattern naming two packs and a parameter past the first links, on
  // both sides of the index's threshold.
  for (auto [far, n] : {std::pair{3, 4}, std::pair{17, 20}, std::pair{40, 100}}) {
    measured_print two = print_measured(two_packs_name(far, n), with_parameters);
    EXPECT_EQ(two.text, two_packs_text(far, n)) << far << " " << n;
  }
  EXPECT_EQ(print_measured(closure_name(3), with_parameters).text,
            "f({lambda<typename $T0, typename $T1, typename $T2>($T2, $T2, $T2)#1})");
}

// Ten times the elements must cost at most about ten times the steps; a
// lookup that walks its list from the start each time costs a hundred.
TEST(DemanglePackCost, StepsGrowLinearlyWithThePack) {
  struct shape {
    const char *what;
    std::function<std::string(int)> name;
  };
  const shape shapes[] = {
      {"one expansion", [](int n) { return "_Z1fIJ" + std::string(size_t(n), 'i') + "EEvDpT_"; }},
      // Lists print recursively: packs and arguments within the depth limit.
      {"two packs and a far parameter", [](int n) { return two_packs_name(n / 2, n); }},
      {"repeated expansion", [](int n) { return repeated_expansion_name(n, 8); }},
      {"closure parameters", closure_name},
  };
  const int options = with_parameters | demangle_no_recursion_limit;
  for (const shape &s : shapes) {
    measured_print small = print_measured(s.name(60), options);
    measured_print large = print_measured(s.name(600), options);
    ASSERT_TRUE(small.text.has_value()) << s.what;
    ASSERT_TRUE(large.text.has_value()) << s.what;
    EXPECT_LE(large.cost.work, 12 * small.cost.work) << s.what;
    EXPECT_LE(large.cost.chain_steps,
              uint64_t(demangle_direct_chain_steps) * large.cost.chain_lookups + s.name(600).size())
        << s.what;
  }
}

// The index holds each chain once and no more links than its limit; once
// a chain did not fit, nothing more is added, and lookups walk.
TEST(DemanglePackCost, ChainIndexKeepsItsLimit) {
  std::vector<demangle_node> nodes(12);
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i] = {};
    nodes[i].kind = template_argument_list;
    nodes[i].u.children.right = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
  }
  nodes[8].kind = identifier; // ends the argument chain, not the other kind
  nodes[8].u.children.right = &nodes[9];
  demangle_chain_index index;
  index.set_limit(13);
  const demangle_chain_index::entry *arguments = index.add(&nodes[0], demangle_chain::arguments);
  ASSERT_NE(arguments, nullptr);
  EXPECT_EQ(arguments->length, 8u);
  EXPECT_EQ(index.link(*arguments, 7), &nodes[7]);
  EXPECT_EQ(index.find(&nodes[0], demangle_chain::arguments), arguments);
  EXPECT_EQ(index.find(&nodes[0], demangle_chain::declarations), nullptr);
  // 8 held, 5 more fit: a chain of 3 does, then another of 3 does not,
  // and after that not even one of 1.
  const demangle_chain_index::entry *tail = index.add(&nodes[9], demangle_chain::declarations);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->length, 3u);
  EXPECT_EQ(index.link(*tail, 2), &nodes[11]);
  EXPECT_EQ(index.add(&nodes[9], demangle_chain::arguments), nullptr);
  EXPECT_EQ(index.links_held(), 11u);
  EXPECT_EQ(index.add(&nodes[11], demangle_chain::arguments), nullptr);
  EXPECT_EQ(index.links_held(), 11u);
  EXPECT_NE(index.find(&nodes[9], demangle_chain::declarations), nullptr);
}

} // namespace
