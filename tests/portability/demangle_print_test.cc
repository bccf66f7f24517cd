// The demangler end to end: mangled names, options and the exact text they
// print, through the string and the callback forms alike.
#include "demangle-print-cases.h"
#include "demangle-renders.h"

#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace demangle_print_cases;

struct chunked_result {
  int status = 0;
  std::string text;
  std::vector<size_t> chunks;
};

void collect(const char *text, size_t length, void *context) {
  chunked_result *result = static_cast<chunked_result *>(context);
  EXPECT_EQ(text[length], '\0');
  result->text.append(text, length);
  result->chunks.push_back(length);
}

chunked_result demangle_in_chunks(const char *name, int options) {
  chunked_result result;
  result.status = demangle_itanium_symbol_to_callback(name, options, collect, &result);
  return result;
}

// The string form's text, checked against the callback form's: the same
// text, or both failing, in chunks of at most 255 characters.
std::optional<std::string> demangle(const char *name, int options) {
  char *text = demangle_itanium_symbol(name, options);
  chunked_result chunked = demangle_in_chunks(name, options);
  for (size_t length : chunked.chunks)
    EXPECT_LE(length, 255u) << name;
  std::optional<std::string> result;
  if (text)
    result = text;
  std::free(text);
  EXPECT_EQ(chunked.status != 0, result.has_value()) << name;
  if (result) {
    EXPECT_EQ(chunked.text, *result) << name;
  }
  return result;
}

void expect_cases(case_list cases) {
  for (const print_case &c : cases) {
    std::optional<std::string> text = demangle(c.name, c.options);
    if (c.text)
      EXPECT_EQ(text.value_or("(failed)"), c.text) << c.name << " options " << c.options;
    else
      EXPECT_FALSE(text.has_value()) << c.name << " printed " << *text;
  }
}

TEST(DemanglePrint, NamesAndSpecialNames) {
  for (case_list cases :
       {case_list(interface_cases), case_list(name_cases), case_list(special_cases)})
    expect_cases(cases);
}

TEST(DemanglePrint, Declarators) {
  expect_cases(declarator_cases);
}

TEST(DemanglePrint, TemplateParametersAndPacks) {
  expect_cases(template_cases);
}

TEST(DemanglePrint, ExpressionsAndLiterals) {
  for (case_list cases : {case_list(expression_cases), case_list(literal_cases)})
    expect_cases(cases);
}

TEST(DemanglePrint, Closures) {
  expect_cases(closure_cases);
}

TEST(DemanglePrint, LocalTemplatesBindTheirParameters) {
  expect_cases(local_template_cases);
}

TEST(DemanglePrint, Options) {
  expect_cases(option_cases);
  char *java = demangle_java_symbol("_Z1fP6JArrayIiE");
  ASSERT_NE(java, nullptr);
  EXPECT_STREQ(java, "f(int[])");
  std::free(java);
  chunked_result chunked;
  EXPECT_EQ(demangle_java_symbol_to_callback("_ZN3foo3barEv", collect, &chunked), 1);
  EXPECT_EQ(chunked.text, "foo.bar()");
  EXPECT_EQ(demangle_java_symbol("_Z1fT_"), nullptr);
}

TEST(DemanglePrint, LongInputsAreRefusedUnlessTheLimitIsLifted) {
  std::string longest = "_Z1018" + std::string(1018, 'a');
  std::string too_long = "_Z1019" + std::string(1019, 'a');
  ASSERT_EQ(longest.size(), 1024u);
  ASSERT_EQ(too_long.size(), 1025u);
  EXPECT_EQ(demangle(longest.c_str(), with_parameters), std::string(1018, 'a'));
  EXPECT_FALSE(demangle(too_long.c_str(), with_parameters).has_value());
  EXPECT_EQ(demangle(too_long.c_str(), with_parameters | demangle_no_recursion_limit),
            std::string(1019, 'a'));
}

// The sink gets chunks of at most 255 characters and always a last one.
TEST(DemanglePrint, SinkChunks) {
  const struct {
    std::string name;
    std::vector<size_t> chunks;
  } cases[] = {
      {"_Z1fv", {3}},
      {"_Z255" + std::string(255, 'a'), {255}},
      {"_Z256" + std::string(256, 'a'), {255, 1}},
      // "f<" and 252 characters fill 254: the separator goes to a new chunk.
      {"_Z1fI252" + std::string(252, 'a') + "1bE", {254, 4}},
      {"_Z1fI251" + std::string(251, 'a') + "1bE", {255, 2}},
      // An empty pack's separator is taken back, even after that flush.
      {"_Z1fI252" + std::string(252, 'a') + "JEE", {254, 1}},
  };
  for (const auto &c : cases) {
    chunked_result result = demangle_in_chunks(c.name.c_str(), with_parameters);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.chunks, c.chunks) << c.name;
  }
  chunked_result pack = demangle_in_chunks(("_Z1fI252" + std::string(252, 'a') + "JEE").c_str(), 1);
  EXPECT_EQ(pack.text, "f<" + std::string(252, 'a') + ">");
}

// Printing failures still deliver what was printed, and then report 0.
TEST(DemanglePrint, PrintingFailureDeliversTheLastChunk) {
  chunked_result result = demangle_in_chunks("_Z1fT_", with_parameters);
  EXPECT_EQ(result.status, 0);
  ASSERT_FALSE(result.chunks.empty());
  EXPECT_EQ(result.text.substr(0, 2), "f(");
  chunked_result refused = demangle_in_chunks("_Z1fvX", with_parameters);
  EXPECT_EQ(refused.status, 0);
  EXPECT_TRUE(refused.chunks.empty());
}

// A tree deeper than the printer's 1024 levels fails under every option;
// a run of pointers is read in a loop, so only the printer sees the depth.
TEST(DemanglePrint, DeepTreesFailInPrinting) {
  std::string shallow = "_Z1f" + std::string(1000, 'P') + "i";
  std::string deep = "_Z1f" + std::string(1100, 'P') + "i";
  for (int options : {0, int(demangle_java_style), int(demangle_verbose)}) {
    options |= with_parameters | demangle_no_recursion_limit;
    EXPECT_TRUE(demangle(shallow.c_str(), options).has_value()) << options;
    EXPECT_FALSE(demangle(deep.c_str(), options).has_value()) << options;
  }
  EXPECT_EQ(demangle(shallow.c_str(), with_parameters), "f(int" + std::string(1000, '*') + ")");
}

// The tree's text through render_tree_to_string, or nothing when it does
// not read or print.
std::optional<std::string> render_once(const std::string &name, int options) {
  std::optional<std::string> result;
  auto consume = [](demangle_node *root, int options, void *context) {
    size_t allocation;
    char *text = render_tree_to_string(options, root, 0, &allocation);
    if (text)
      *static_cast<std::optional<std::string> *>(context) = std::string(text);
    std::free(text);
    return 1;
  };
  demangle_parse(name.c_str(), options, consume, &result);
  return result;
}

// One budget for every entry point, set by the tree: a name whose text
// outgrows the floor prints through the demangling entry points and
// through the tree's own, and one that outgrows its tree's budget fails
// through both.
TEST(DemanglePrint, EveryEntryPointHasTheSameBudget) {
  const std::string id(70000, 'a');
  auto name_with_copies = [&](int copies) {
    std::string name = "_Z1fI70000" + id;
    for (int i = 1; i < copies; ++i)
      name += "S0_";
    return name + "Evv";
  };
  auto text_with_copies = [&](int copies) {
    std::string text = "void f<" + id;
    for (int i = 1; i < copies; ++i)
      text += ", " + id;
    return text + ">()";
  };
  const int options = with_parameters | demangle_no_recursion_limit;
  // 62 copies: 4.34 million characters, above the floor of 4 Mi.
  std::string printed = text_with_copies(62);
  ASSERT_GT(printed.size(), size_t(4) << 20);
  EXPECT_EQ(demangle(name_with_copies(62).c_str(), options), printed);
  EXPECT_EQ(render_once(name_with_copies(62), options), printed);
  // 140 copies: 9.8 million, above 128 steps per unit of a tree of about
  // 70,000 units.
  EXPECT_FALSE(demangle(name_with_copies(140).c_str(), options).has_value());
  EXPECT_FALSE(render_once(name_with_copies(140), options).has_value());
}

// Each reference to a template parameter written out anew (as no compiler
// writes it, but as may be read) saves its scopes; finding them again
// must not cost a scan of all the others. The references sit in the
// parameter lists of 35 function pointers, 200 each.
TEST(DemanglePrint, ManySavedScopesPrint) {
  const int pointers = 35, references = 200;
  std::string name = "_Z1fIiEv";
  std::string text = "void f<int>(";
  for (int i = 0; i < pointers; ++i) {
    name += "PFv";
    text += i ? ", void (*)(" : "void (*)(";
    for (int j = 0; j < references; ++j) {
      name += "RT_";
      text += j ? ", int&" : "int&";
    }
    name += "E";
    text += ")";
  }
  text += ")";
  EXPECT_EQ(demangle(name.c_str(), with_parameters | demangle_no_recursion_limit), text);
}

// Printing leaves no mark that a later print of the same tree would see.
TEST(DemangleRenderTree, EveryPrintOfOneTreeIsTheSame) {
  for (case_list cases : all_cases) {
    for (const print_case &c : cases) {
      std::vector<demangle_test::rendering> renders =
          demangle_test::render_repeatedly(c.name, c.options, 3);
      if (renders.empty()) {
        EXPECT_EQ(c.text, nullptr) << c.name << " does not read";
        continue;
      }
      for (const demangle_test::rendering &text : renders)
        EXPECT_EQ(text.value_or("(failed)"), c.text ? c.text : "(failed)")
            << c.name << " options " << c.options;
    }
  }
}

struct tree_rendering {
  char *text;
  size_t allocation;
  int estimate;
};

TEST(DemangleRenderTree, StringFormSizesItsAllocation) {
  for (int estimate : {0, 1, 2, 3, 100}) {
    tree_rendering rendering{nullptr, 99, estimate};
    auto consume = [](demangle_node *root, int options, void *context) {
      tree_rendering *r = static_cast<tree_rendering *>(context);
      r->text = render_tree_to_string(options, root, r->estimate, &r->allocation);
      return 1;
    };
    ASSERT_EQ(demangle_parse("_Z1fPFvvE", with_parameters, consume, &rendering), 1);
    ASSERT_NE(rendering.text, nullptr);
    EXPECT_STREQ(rendering.text, "f(void (*)())");
    size_t expected = estimate > 16 ? 128 : 16;
    EXPECT_EQ(rendering.allocation, expected) << estimate;
    std::free(rendering.text);
  }
  tree_rendering failed{nullptr, 99, 8};
  demangle_parse(
      "_Z1fT_", with_parameters,
      [](demangle_node *root, int options, void *context) {
        tree_rendering *r = static_cast<tree_rendering *>(context);
        r->text = render_tree_to_string(options, root, r->estimate, &r->allocation);
        return 1;
      },
      &failed);
  EXPECT_EQ(failed.text, nullptr);
  EXPECT_EQ(failed.allocation, 0u);
}

TEST(DemangleRenderTree, CallbackFormAlwaysDeliversTheLastChunk) {
  chunked_result result;
  auto consume = [](demangle_node *root, int options, void *context) {
    chunked_result *r = static_cast<chunked_result *>(context);
    r->status = render_tree_to_callback(options, root, collect, r);
    return 1;
  };
  demangle_parse("_ZTV3Foo", with_parameters, consume, &result);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.text, "vtable for Foo");
  EXPECT_EQ(result.chunks, std::vector<size_t>{14});
}

} // namespace
