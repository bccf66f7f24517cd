// The demangler's reader, checked through dumps of the trees it builds.
#include "demangle-renders.h"
#include "demangle_tree_dump.h"
#include "repeated-text.h"

#include "portability/demangle-growable-string.h"
#include "portability/demangle-tables.h"
#include "portability/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using demangle_test::dump_parse;
using demangle_test::parses;

// Checks how mangled names are read, mostly by comparing a text dump of the tree with one written
// out in a table. Each table test walks its cases through dump_parse, where the word "failed"
// stands for a name that must not read. The structor queries, the size, nesting and depth limits,
// and the rule budget have tests of their own. One test mutates the example names and compares
// repeated prints of a single tree with the one-step entry point. The last tests look at the
// reader's initial state, the operator and builtin tables, and the growable string directly.
constexpr int with_parameters = demangle_with_parameters;

// One name, the options it is read under and the exact dump expected. The options belong to the
// case because one name may give different trees: "_Z3foov.constprop.0" keeps its suffix and
// parameters under with_parameters but is just "foo" under 0.
struct parse_case {
  // The text handed to the reader as it stands. It need not start with "_Z": the "_GLOBAL_" forms
  // and, under demangle_types_too, bare types such as "Pi" are cases as well.
  const char *name;
  int options;
  // The dump in prefix form, compared character by character: a node is its kind followed by its
  // children in parentheses, names are quoted, builtin types stand in braces and an absent child
  // is nil. So "_ZTIi" gives (typeinfo {int}).
  const char *tree;
};
using case_list = std::span<const parse_case>;

// Several cases work as pairs. "_ZZ1fvENKUlvE_clEv" under 0 loses its outer parameters and
// const_member, while the enclosing function f keeps its own parameter list. Closure numbers start
// at 0 for a bare "_", so "UlvE_" is closure 0 and "UlvE0_" is closure 1. The discriminators after
// a local name ("_0", "_12", "__9", "__12_") are read but leave no trace in the tree.
const parse_case names_cases[] = {
    {"_ZN12_GLOBAL__N_13fooEv", with_parameters,
     "(name_with_type (qualified_name \"(anonymous namespace)\" \"foo\") (function_type nil "
     "(argument_list nil)))"},
    {"_ZN9_GLOBAL_N3fooEv", with_parameters,
     "(name_with_type (qualified_name \"_GLOBAL_N\" \"foo\") (function_type nil (argument_list "
     "nil)))"},
    {"_Z3foov.constprop.0", with_parameters,
     "(clone_suffixed (name_with_type \"foo\" (function_type nil (argument_list nil))) "
     "\".constprop.0\")"},
    {"_Z3foov.isra.0.cold", with_parameters,
     "(clone_suffixed (clone_suffixed (name_with_type \"foo\" (function_type nil (argument_list "
     "nil))) \".isra.0\") \".cold\")"},
    {"_Z3foov.constprop.0", 0, "\"foo\""},
    {"_Z1fvX", 0, "\"f\""},
    {"_ZNKR1A1fEv", 0, "(qualified_name \"A\" \"f\")"},
    {"_ZZ1fvENKUlvE_clEv", 0,
     "(local_name (name_with_type \"f\" (function_type nil (argument_list nil))) (qualified_name "
     "(closure_type 0 (argument_list nil)) (operator_ref cl)))"},
    {"_ZZ4mainE1x", with_parameters, "(local_name \"main\" \"x\")"},
    {"_ZZ4mainE1x_0", with_parameters, "(local_name \"main\" \"x\")"},
    {"_ZZ4mainE1x_12", with_parameters, "(local_name \"main\" \"x\")"},
    {"_ZZ4mainE1x__9", with_parameters, "(local_name \"main\" \"x\")"},
    {"_ZZ4mainE1x__12_", with_parameters, "(local_name \"main\" \"x\")"},
    {"_ZZ4mainEs", with_parameters, "(local_name \"main\" \"string literal\")"},
    {"_ZZ1fvEd_1x", with_parameters,
     "(local_name (name_with_type \"f\" (function_type nil (argument_list nil))) "
     "(default_argument_scope 0 \"x\"))"},
    {"_ZZ1fvEN1S1gEv", with_parameters,
     "(name_with_type (local_name (name_with_type \"f\" (function_type nil (argument_list nil))) "
     "(qualified_name \"S\" \"g\")) (function_type nil (argument_list nil)))"},
    {"_ZNSt8ios_base4InitC1Ev", with_parameters,
     "(name_with_type (qualified_name (qualified_name (qualified_name (std_abbreviation \"std\") "
     "\"ios_base\") \"Init\") (constructor 1 \"Init\")) (function_type nil (argument_list nil)))"},
    {"_ZNSsC1Ev", with_parameters,
     "(name_with_type (qualified_name (std_abbreviation \"std::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >\") (constructor 1 (std_abbreviation "
     "\"basic_string\"))) (function_type nil (argument_list nil)))"},
    {"_Z1fSs", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (std_abbreviation "
     "\"std::string\"))))"},
    {"_Z1fSs", with_parameters | demangle_verbose,
     "(name_with_type \"f\" (function_type nil (argument_list (std_abbreviation "
     "\"std::basic_string<char, std::char_traits<char>, std::allocator<char> >\"))))"},
    {"_ZSt4cout", with_parameters, "(qualified_name \"std\" \"cout\")"},
    {"_Z3foo$v", with_parameters | demangle_java_style,
     "(name_with_type \"foo\" (function_type nil (argument_list nil)))"},
    {"_ZL3foov", with_parameters,
     "(name_with_type \"foo\" (function_type nil (argument_list nil)))"},
    {"_Z3fooB5cxx11v", with_parameters,
     "(name_with_type (abi_tagged \"foo\" \"cxx11\") (function_type nil (argument_list nil)))"},
    {"_ZDC1a1bE", with_parameters, "(structured_binding \"a\" (structured_binding \"b\"))"},
    {"_ZN1AF1fEv", with_parameters,
     "(name_with_type (qualified_name \"A\" (member_like_friend \"f\")) (function_type nil "
     "(argument_list nil)))"},
    {"_ZW3foo3bazv", with_parameters,
     "(name_with_type (module_entity \"baz\" (module_name nil \"foo\")) (function_type nil "
     "(argument_list nil)))"},
    {"_ZW3fooW3bar3bazv", with_parameters,
     "(name_with_type (module_entity \"baz\" (module_name (module_name nil \"foo\") \"bar\")) "
     "(function_type nil (argument_list nil)))"},
    {"_ZW3fooWP3bar3bazv", with_parameters,
     "(name_with_type (module_entity \"baz\" (module_partition (module_name nil \"foo\") \"bar\")) "
     "(function_type nil (argument_list nil)))"},
    {"_ZN1AUt_E", with_parameters, "(qualified_name \"A\" (unnamed_type 0))"},
    {"_ZN1AW1M1fEv", with_parameters,
     "(name_with_type (qualified_name \"A\" (module_entity \"f\" (module_name nil \"M\"))) "
     "(function_type nil (argument_list nil)))"},
    {"_ZStW1M1fv", with_parameters,
     "(name_with_type (qualified_name \"std\" (module_entity \"f\" (module_name nil \"M\"))) "
     "(function_type nil (argument_list nil)))"},
    {"_ZZ1fvENKUlvE_clEv", with_parameters,
     "(name_with_type (local_name (name_with_type \"f\" (function_type nil (argument_list nil))) "
     "(const_member (qualified_name (closure_type 0 (argument_list nil)) (operator_ref cl)))) "
     "(function_type nil (argument_list nil)))"},
    {"_ZZ1fvENKUlvE0_clEv", with_parameters,
     "(name_with_type (local_name (name_with_type \"f\" (function_type nil (argument_list nil))) "
     "(const_member (qualified_name (closure_type 1 (argument_list nil)) (operator_ref cl)))) "
     "(function_type nil (argument_list nil)))"},
    {"_ZN1AUlTyT_E_E", with_parameters,
     "(qualified_name \"A\" (closure_type 0 (lambda_template_head (lambda_type_parm nil) "
     "(argument_list (template_param_ref 0)))))"},
    {"_ZN1AUlTnivE_E", with_parameters,
     "(qualified_name \"A\" (closure_type 0 (lambda_template_head (lambda_non_type_parm {int}) "
     "(argument_list nil))))"},
    {"_ZN1AUlTtTyEvE_E", with_parameters,
     "(qualified_name \"A\" (closure_type 0 (lambda_template_head (lambda_template_template_parm "
     "(lambda_template_head (lambda_type_parm nil))) (argument_list nil))))"},
    {"_ZN1AUlTpTyvE_E", with_parameters,
     "(qualified_name \"A\" (closure_type 0 (lambda_template_head (lambda_pack_parm "
     "(lambda_type_parm nil)) (argument_list nil))))"},
    {"_ZN1DCI11BEi", with_parameters,
     "(name_with_type (qualified_name \"D\" (constructor 1 \"B\")) (function_type nil "
     "(argument_list {int})))"},
    {"_ZNH1S1fES_", with_parameters,
     "(name_with_type (explicit_object_member (qualified_name \"S\" \"f\")) (function_type nil "
     "(argument_list \"S\")))"},
    {"_ZNKR1A1fEv", with_parameters,
     "(name_with_type (lvalue_ref_member (const_member (qualified_name \"A\" \"f\"))) "
     "(function_type nil (argument_list nil)))"},
    {"_ZNVK1A1fEv", with_parameters,
     "(name_with_type (volatile_member (const_member (qualified_name \"A\" \"f\"))) "
     "(function_type nil (argument_list nil)))"},
    {"_ZNO1A1fEv", with_parameters,
     "(name_with_type (rvalue_ref_member (qualified_name \"A\" \"f\")) (function_type nil "
     "(argument_list nil)))"},
    {"_Z1fIiEvvQLb1E", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list {int})) (requires_clause "
     "(function_type {void} (argument_list nil)) (literal {bool} \"1\")))"},
    {"_ZNKSt6vectorIiSaIiEE4sizeEv", with_parameters,
     "(name_with_type (const_member (qualified_name (template_instance (qualified_name "
     "(std_abbreviation \"std\") \"vector\") (template_argument_list {int} (template_instance "
     "(std_abbreviation \"std::allocator\") (template_argument_list {int})))) \"size\")) "
     "(function_type nil (argument_list nil)))"},
    {"_ZltIiEvv", with_parameters,
     "(name_with_type (template_instance (operator_ref lt) (template_argument_list {int})) "
     "(function_type {void} (argument_list nil)))"},
    {"_ZN1AcviEv", with_parameters,
     "(name_with_type (qualified_name \"A\" (conversion_operator {int})) (function_type nil "
     "(argument_list nil)))"},
    {"_ZN1AcvT_IiEEv", with_parameters,
     "(name_with_type (template_instance (qualified_name \"A\" (conversion_operator "
     "(template_param_ref 0))) (template_argument_list {int})) (function_type nil (argument_list "
     "nil)))"},
    {"_Znwm", with_parameters,
     "(name_with_type (operator_ref nw) (function_type nil (argument_list {unsigned long})))"},
    {"_ZdlPv", with_parameters,
     "(name_with_type (operator_ref dl) (function_type nil (argument_list (pointer_to {void}))))"},
    {"_Zli3_kmPKc", with_parameters,
     "(name_with_type (unary_expression (operator_ref li) \"_km\") (function_type nil "
     "(argument_list (pointer_to (const_qualified {char})))))"},
};

// Child order can differ from the order in the text: "_ZTCN1A1BE0_N1C1DE" names A::B first, yet
// C::D is the first child. In "_ZGr5_a$Sb" the length 5 covers "_a$Sb" with its leading
// underscore, and "$S" becomes the character '/'. After a "_GLOBAL_" prefix the rest may be a
// mangled name or plain text such as "main". "_ZGR1x" without a number counts as number 0.
const parse_case special_cases[] = {
    {"_ZTV3Foo", with_parameters, "(vtable \"Foo\")"},
    {"_ZTT3Foo", with_parameters, "(vtt \"Foo\")"},
    {"_ZTIi", with_parameters, "(typeinfo {int})"},
    {"_ZTSi", with_parameters, "(typeinfo_name {int})"},
    {"_ZTFi", with_parameters, "(typeinfo_function {int})"},
    {"_ZTJi", with_parameters, "(java_class {int})"},
    {"_ZThn8_N3Foo3barEv", with_parameters,
     "(non_virtual_thunk (name_with_type (qualified_name \"Foo\" \"bar\") (function_type nil "
     "(argument_list nil))))"},
    {"_ZTv0_n16_1fv", with_parameters,
     "(virtual_thunk (name_with_type \"f\" (function_type nil (argument_list nil))))"},
    {"_ZTch0_v0_n8_1fv", with_parameters,
     "(covariant_thunk (name_with_type \"f\" (function_type nil (argument_list nil))))"},
    {"_ZTCN1A1BE0_N1C1DE", with_parameters,
     "(construction_vtable (qualified_name \"C\" \"D\") (qualified_name \"A\" \"B\"))"},
    {"_ZTH1x", with_parameters, "(tls_init \"x\")"},
    {"_ZTW1x", with_parameters, "(tls_wrapper \"x\")"},
    {"_ZTAXLi1EE", with_parameters, "(template_param_object (literal {int} \"1\"))"},
    {"_ZGVZ1fvE1x", with_parameters,
     "(guard_variable (local_name (name_with_type \"f\" (function_type nil (argument_list nil))) "
     "\"x\"))"},
    {"_ZGR1x", 0, "(reference_temporary \"x\" (number 0))"},
    {"_ZGR1x5", with_parameters, "(reference_temporary \"x\" (number 5))"},
    {"_ZGA1fv", with_parameters,
     "(hidden_alias (name_with_type \"f\" (function_type nil (argument_list nil))))"},
    {"_ZGTt1fv", with_parameters,
     "(transaction_clone (name_with_type \"f\" (function_type nil (argument_list nil))))"},
    {"_ZGTn1fv", with_parameters,
     "(non_transaction_clone (name_with_type \"f\" (function_type nil (argument_list nil))))"},
    {"_ZGIW3foo", with_parameters, "(module_initializer (module_name nil \"foo\"))"},
    {"_ZGr5_a$Sb", with_parameters,
     "(java_resource (joined_name (joined_name \"a\" (character '/')) \"b\"))"},
    {"_GLOBAL__I_main", 0, "(global_constructors \"main\")"},
    {"_GLOBAL_.D_foo", with_parameters, "(global_destructors \"foo\")"},
    {"_GLOBAL__I__Z1fv", with_parameters,
     "(global_constructors (name_with_type \"f\" (function_type nil (argument_list nil))))"},
    {"_GLOBAL__D__ZTV1A", with_parameters, "(global_destructors (vtable \"A\"))"},
    {"_GLOBAL_$I__Z1fv.text", with_parameters,
     "(global_constructors (name_with_type \"f\" (function_type nil (argument_list nil))))"},
    {"i", demangle_types_too, "{int}"},
    {"Pi", demangle_types_too, "(pointer_to {int})"},
};

// The failure message includes the options, since some names occur more than once in these tables
// with only the options telling the cases apart.
TEST(DemangleParse, NamesEncodingsAndSpecialNames) {
  // Writing the element type as a span carries each array's length to the inner loop, so tables of
  // different sizes share one loop and the entries are not copied.
  for (case_list cases : std::initializer_list<case_list>{names_cases, special_cases})
    for (const parse_case &c : cases)
      EXPECT_EQ(dump_parse(c.name, c.options), c.tree) << c.name << " options " << c.options;
}

// A lone "v" gives an empty argument list, but "vi" keeps void as a real first argument. The first
// child of function_type is the return type: it is nil for a plain function such as "_Z1fPKc" and
// {void} in "_Z1fIRiEvOT_", since a template instance spells its return type before its
// parameters. Function parameter numbers are shifted, so "fp_" is function_param_ref 1. Literal
// values stay text, and a minus sign shows as the node kind negative_literal.
const parse_case type_cases[] = {
    {"_Z1fPKc", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pointer_to (const_qualified "
     "{char})))))"},
    {"_Z1fPVKi", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pointer_to (volatile_qualified "
     "(const_qualified {int}))))))"},
    {"_Z1fRA10_i", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (lvalue_reference_to (array_type "
     "\"10\" {int})))))"},
    {"_Z1fA_i", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (array_type nil {int}))))"},
    {"_Z1fA10_A3_i", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (array_type \"10\" (array_type \"3\" "
     "{int})))))"},
    {"_Z1fAplLi1ELi2E_i", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (array_type (binary_expression "
     "(operator_ref pl) (binary_operands (literal {int} \"1\") (literal {int} \"2\"))) {int}))))"},
    {"_Z1fM1Ai", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (member_pointer_type \"A\" "
     "{int}))))"},
    {"_Z1fM1AKFvvE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (member_pointer_type \"A\" "
     "(const_member (function_type {void} (argument_list nil)))))))"},
    {"_Z1fPFivE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pointer_to (function_type {int} "
     "(argument_list nil))))))"},
    {"_Z1fKFvvRE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (lvalue_ref_member (const_member "
     "(function_type {void} (argument_list nil)))))))"},
    {"_Z1fFvvOE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (rvalue_ref_member (function_type "
     "{void} (argument_list nil))))))"},
    {"_Z1fPDoFvvE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pointer_to (noexcept_member "
     "(function_type {void} (argument_list nil)))))))"},
    {"_Z1fPDxFvvE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pointer_to (transaction_safe_member "
     "(function_type {void} (argument_list nil)))))))"},
    {"_Z1fDOLb1EEFvvE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (noexcept_member (function_type "
     "{void} (argument_list nil)) (literal {bool} \"1\")))))"},
    {"_Z1fDwiEFvvE", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (throw_member (function_type {void} "
     "(argument_list nil)) (argument_list {int})))))"},
    {"_Z1fCd", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (complex_of {double}))))"},
    {"_Z1fU3foo1A", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (vendor_qualified \"A\" "
     "\"foo\"))))"},
    {"_Z1fu3foo", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (vendor_type \"foo\"))))"},
    {"_Z1fUe1A1Bv", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (unnamed_enum \"A\" \"B\") "
     "{void})))"},
    {"_Z1fDv4_f", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (vector_type (number 4) "
     "{float}))))"},
    {"_Z1fDv_fp__i", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (vector_type (function_param_ref 1) "
     "{int}))))"},
    {"_Z1fDn", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list {decltype(nullptr)})))"},
    {"_Z1fDF16_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (float_n_type 16))))"},
    {"_Z1fDF64x", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (float_n_type 64 x))))"},
    {"_Z1fDF16b", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list {std::bfloat16_t})))"},
    {"_Z1fDTfp_E", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (decltype_of (function_param_ref "
     "1)))))"},
    {"_Z1fDp1A", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pack_expansion \"A\"))))"},
    {"_Z1fDa", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list \"auto\")))"},
    {"_Z1fDc", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list \"decltype(auto)\")))"},
    {"_Z1fv", with_parameters, "(name_with_type \"f\" (function_type nil (argument_list nil)))"},
    {"_Z1fvi", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list {void} {int})))"},
    {"_Z1fZ1gvE1S", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (local_name (name_with_type \"g\" "
     "(function_type nil (argument_list nil))) \"S\"))))"},
    {"_Z1fI1AI1BEEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (template_instance \"A\" "
     "(template_argument_list \"B\")))) (function_type {void} (argument_list nil)))"},
    {"_Z1fIRiEvOT_", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (lvalue_reference_to "
     "{int}))) (function_type {void} (argument_list (rvalue_reference_to (template_param_ref "
     "0)))))"},
    {"_Z1fT_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (template_param_ref 0))))"},
    {"_Z1fIJidEEvDpT_", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (template_argument_list "
     "{int} {double}))) (function_type {void} (argument_list (pack_expansion (template_param_ref "
     "0)))))"},
    {"_Z1fIJEEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (template_argument_list "
     "nil))) (function_type {void} (argument_list nil)))"},
    {"_Z1fIiQLb1EEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (requires_clause (template_argument_list {int}) "
     "(literal {bool} \"1\"))) (function_type {void} (argument_list nil)))"},
    {"_Z1fILb0EEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (literal {bool} \"0\"))) "
     "(function_type {void} (argument_list nil)))"},
    {"_Z1fILin5EEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (negative_literal {int} "
     "\"5\"))) (function_type {void} (argument_list nil)))"},
    {"_Z1fILj5EEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (literal {unsigned int} "
     "\"5\"))) (function_type {void} (argument_list nil)))"},
    {"_Z1fILDnEEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list {decltype(nullptr)})) "
     "(function_type {void} (argument_list nil)))"},
    {"_Z1fIL_Z1gvEEvv", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (name_with_type \"g\" "
     "(function_type nil (argument_list nil))))) (function_type {void} (argument_list nil)))"},
};

// Each type is read as a parameter or template argument of a function f, so the dumps also fix
// where the type hangs in the surrounding tree.
TEST(DemangleParse, TypesAndTemplateArguments) {
  for (const parse_case &c : type_cases)
    EXPECT_EQ(dump_parse(c.name, c.options), c.tree) << c.name;
}

// Expressions inside "_Z1fIX" ... "EEvv".
struct expression_case {
  // Only the expression itself, without the "X" and "E" around it. The test adds the frame, so a
  // case must consume exactly its own text or the closing letters no longer match.
  const char *expression;
  // The dump of the expression's subtree alone. The test puts the surrounding template instance
  // around it.
  const char *tree;
};

// Parameter numbers are the written number plus 2: "fp_" is 1, "fp0_" is 2, and "fp2147483645_"
// gives 2147483647, the largest 32-bit int, so the next number up belongs to the failure cases.
// "fpT" is 0. The two increment spellings differ in shape: "pp_" gives a plain unary operand,
// while "pp" without the underscore holds the same operand twice under binary_operands.
const expression_case expression_cases[] = {
    {"adL_Z1gvE",
     "(unary_expression (operator_ref ad) (name_with_type \"g\" (function_type nil (argument_list "
     "nil))))"},
    {"sti", "(unary_expression (operator_ref st) {int})"},
    {"sZT_", "(unary_expression (operator_ref sZ) (template_param_ref 0))"},
    {"sPiiE", "(unary_expression (operator_ref sP) (template_argument_list {int} {int}))"},
    {"cviLi1E", "(unary_expression (cast_operator {int}) (literal {int} \"1\"))"},
    {"cvi_Li1ELi2EE",
     "(unary_expression (cast_operator {int}) (argument_list (literal {int} \"1\") (literal {int} "
     "\"2\")))"},
    {"scifp_",
     "(binary_expression (operator_ref sc) (binary_operands {int} (function_param_ref 1)))"},
    {"flplfp_",
     "(binary_expression (operator_ref fl) (binary_operands (operator_ref pl) (function_param_ref "
     "1)))"},
    {"fLplfp_fp0_",
     "(ternary_expression (operator_ref fL) (ternary_operands_first (operator_ref pl) "
     "(ternary_operands_rest (function_param_ref 1) (function_param_ref 2))))"},
    {"nw_iE", "(ternary_expression (operator_ref nw) (ternary_operands_first (argument_list nil) "
              "(ternary_operands_rest {int})))"},
    {"nw_ipiLi1EE",
     "(ternary_expression (operator_ref nw) (ternary_operands_first (argument_list nil) "
     "(ternary_operands_rest {int} (argument_list (literal {int} \"1\")))))"},
    {"na_iilLi1EE",
     "(ternary_expression (operator_ref na) (ternary_operands_first (argument_list nil) "
     "(ternary_operands_rest {int} (braced_init_list nil (argument_list (literal {int} "
     "\"1\"))))))"},
    {"quLb1ELi1ELi2E",
     "(ternary_expression (operator_ref qu) (ternary_operands_first (literal {bool} \"1\") "
     "(ternary_operands_rest (literal {int} \"1\") (literal {int} \"2\"))))"},
    {"dXLi0ELi1ELi2E",
     "(ternary_expression (operator_ref dX) (ternary_operands_first (literal {int} \"0\") "
     "(ternary_operands_rest (literal {int} \"1\") (literal {int} \"2\"))))"},
    {"ppfp_", "(unary_expression (operator_ref pp) (binary_operands (function_param_ref 1) "
              "(function_param_ref 1)))"},
    {"pp_fp_", "(unary_expression (operator_ref pp) (function_param_ref 1))"},
    {"dtfp_1x",
     "(binary_expression (operator_ref dt) (binary_operands (function_param_ref 1) \"x\"))"},
    {"ptfp_gsfp_", "(binary_expression (operator_ref pt) (binary_operands (function_param_ref 1) "
                   "(unary_expression (operator_ref gs) (function_param_ref 1))))"},
    {"clL_Z1gvEfp_E",
     "(binary_expression (operator_ref cl) (binary_operands (name_with_type \"g\" (function_type "
     "nil (argument_list nil))) (argument_list (function_param_ref 1))))"},
    {"srN1A1BE1x", "(qualified_name (qualified_name \"A\" \"B\") \"x\")"},
    {"sr1AE1x", "(qualified_name \"A\" \"x\")"},
    // Fails in the newer grammar; read by the retry with the older one.
    {"sr1A1x", "(qualified_name \"A\" \"x\")"},
    {"tl1AE", "(braced_init_list \"A\" (argument_list nil))"},
    {"u3fooiE", "(vendor_expression \"foo\" (template_argument_list {int}))"},
    {"fpT", "(function_param_ref 0)"},
    {"fp0_", "(function_param_ref 2)"},
    {"fp2147483645_", "(function_param_ref 2147483647)"},
    {"tr", "(nullary_expression (operator_ref tr))"},
    {"twLi1E", "(unary_expression (operator_ref tw) (literal {int} \"1\"))"},
    {"v13fooLi1E", "(unary_expression (vendor_operator 1 \"foo\") (literal {int} \"1\"))"},
    {"onpl", "(operator_ref pl)"},
    {"spfp_", "(pack_expansion (function_param_ref 1))"},
    {"li3_km", "(unary_expression (operator_ref li) \"_km\")"},
};

// The frame makes f a template with the expression as its single argument, so only that one place
// in the expected tree varies from case to case.
TEST(DemangleParse, Expressions) {
  for (const expression_case &c : expression_cases) {
    // For "sti" this builds "_Z1fIXstiEEvv". The first E closes the expression and the second the
    // argument list; the first v is the return type and the second the empty parameter list.
    std::string name = std::string("_Z1fIX") + c.expression + "EEvv";
    // The two closing parentheses after the inserted tree end template_argument_list and
    // template_instance. The function_type that follows is then the second child of
    // name_with_type.
    std::string tree = std::string("(name_with_type (template_instance \"f\" "
                                   "(template_argument_list ") +
                       c.tree + ")) (function_type {void} (argument_list nil)))";
    // The message prints the built name rather than the bare expression, so a failing case can be
    // fed to the reader again as it is.
    EXPECT_EQ(dump_parse(name.c_str(), with_parameters), tree) << name;
  }
}

// Back-references show which candidates were added: each case refers to
// the last one that must exist, and the next one must not.
const parse_case substitution_cases[] = {
    {"_Z1fPKiS_S0_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pointer_to (const_qualified {int})) "
     "(const_qualified {int}) (pointer_to (const_qualified {int})))))"},
    {"_ZN1A1B1fES_S0_", with_parameters,
     "(name_with_type (qualified_name (qualified_name \"A\" \"B\") \"f\") (function_type nil "
     "(argument_list \"A\" (qualified_name \"A\" \"B\"))))"},
    {"_Z1fI1AEvS_S0_", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list \"A\")) (function_type "
     "{void} (argument_list \"f\" \"A\")))"},
    {"_Z1fN1AUt_ES_S0_S1_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (qualified_name \"A\" (unnamed_type "
     "0)) \"A\" (unnamed_type 0) (qualified_name \"A\" (unnamed_type 0)))))"},
    {"_Z1fUt_S0_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (unnamed_type 0) (unnamed_type "
     "0))))"},
    {"_Z1fUlvE_S_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (closure_type 0 (argument_list nil)) "
     "(closure_type 0 (argument_list nil)))))"},
    {"_Z1fIiEvT_S0_", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list {int})) (function_type "
     "{void} (argument_list (template_param_ref 0) (template_param_ref 0))))"},
    {"_Z1fIiEvT_IiES1_", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list {int})) (function_type "
     "{void} (argument_list (template_instance (template_param_ref 0) (template_argument_list "
     "{int})) (template_instance (template_param_ref 0) (template_argument_list {int})))))"},
    {"_Z1fIJiEEvDpT_S1_", with_parameters,
     "(name_with_type (template_instance \"f\" (template_argument_list (template_argument_list "
     "{int}))) (function_type {void} (argument_list (pack_expansion (template_param_ref 0)) "
     "(pack_expansion (template_param_ref 0)))))"},
    {"_Z1fPFvvES0_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (pointer_to (function_type {void} "
     "(argument_list nil))) (pointer_to (function_type {void} (argument_list nil))))))"},
    {"_Z1fSt1AS_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (qualified_name \"std\" \"A\") "
     "(qualified_name \"std\" \"A\"))))"},
    {"_Z1fSsB1xS_", with_parameters,
     "(name_with_type \"f\" (function_type nil (argument_list (abi_tagged (std_abbreviation "
     "\"std::string\") \"x\") (abi_tagged (std_abbreviation \"std::string\") \"x\"))))"},
    {"_ZN1AI1BE1CIS1_EE", with_parameters,
     "(template_instance (qualified_name (template_instance \"A\" (template_argument_list "
     "\"B\")) \"C\") (template_argument_list (template_instance \"A\" "
     "(template_argument_list \"B\"))))"},
    // Module names are candidates of their own.
    {"_ZW1M1fNS_1AE", with_parameters,
     "(name_with_type (module_entity \"f\" (module_name nil \"M\")) (function_type nil "
     "(argument_list (module_entity \"A\" (module_name nil \"M\")))))"},
    // The last name before template arguments and ABI tags names the
    // constructor.
    {"_ZN1AI1BEC1Ev", with_parameters,
     "(name_with_type (qualified_name (template_instance \"A\" (template_argument_list \"B\")) "
     "(constructor 1 \"A\")) (function_type nil (argument_list nil)))"},
    {"_ZN1AB3tagC1Ev", with_parameters,
     "(name_with_type (qualified_name (abi_tagged \"A\" \"tag\") (constructor 1 \"A\")) "
     "(function_type nil (argument_list nil)))"},
};

// The same names with a back-reference one past the last candidate.
const char *const missing_candidate_cases[] = {
    "_Z1fPKiS1_",   "_ZN1A1B1fES1_", "_Z1fI1AEvS1_",      "_Z1fN1AUt_ES2_",    "_Z1fUt_S1_",
    "_Z1fUlvE_S0_", "_Z1fIiEvT_S1_", "_Z1fIiEvT_IiES2_",  "_Z1fIJiEEvDpT_S2_", "_Z1fPFvvES1_",
    "_Z1fSt1AS0_",  "_Z1fSsB1xS0_",  "_Z1fiS_",           "_Z1fDnS_",          "_Z1fSsS_",
    "_Z1fDaS_",     "_Z1fS1_",       "_ZN1AI1BE1CIS3_EE", "_ZW1M1fNS0_1AE",
};

// The two tables together fix the exact number of candidates. In "_Z1fPKiS_S0_" the inner type is
// added first, so S_ is const int and S0_ the pointer to it; "_Z1fPKiS1_" must then fail. A
// candidate added too often would let the second table read, and one added too rarely would break
// the first.
TEST(DemangleParse, SubstitutionCandidatesAndLastName) {
  for (const parse_case &c : substitution_cases)
    EXPECT_EQ(dump_parse(c.name, c.options), c.tree) << c.name;
  // Names such as "_Z1fiS_", "_Z1fDnS_" and "_Z1fSsS_" show that builtin types and standard
  // abbreviations add no candidate, so even the first back-reference after them has nothing to
  // refer to.
  for (const char *name : missing_candidate_cases)
    EXPECT_EQ(dump_parse(name, with_parameters), "failed") << name;
}

// A name that must not read under the given options. No tree is needed, since dump_parse reports a
// refusal with one fixed word.
struct failure_case {
  const char *name;
  // Part of the case, because some of these names do read under other options: "Pi" reads with
  // demangle_types_too, "_Z3foo$v" with demangle_java_style, and "_Z1fvX" under 0, where text
  // after the name is not refused.
  int options;
};

// Several entries lie just past an accepted one: "fp2147483646_" is one above the largest
// parameter number that reads, "_ZZ4mainE1x__12" lacks only its last underscore, and "_ZGR1x_" has
// one character more than "_ZGR1x". When a rule is loosened, look for its neighbour in the tables
// above so that both sides of the boundary stay covered.
const failure_case failure_cases[] = {
    {"_Z1fvX", with_parameters},          // leftover that is no clone suffix
    {"_ZGR1x_", with_parameters},         // the '_' is left unread
    {"_ZGr1_", with_parameters},          // resource length 1 or less
    {"_ZN3FooD3Ev", with_parameters},     // no D3 destructor
    {"_Z1fDF32b", with_parameters},       // bfloat only with width 16
    {"_Z1fDF16y", with_parameters},       // width not ended by b, x or _
    {"_Z1fDF65536_", with_parameters},    // a width beyond 16 bits
    {"_Z1fILiEEvv", with_parameters},     // empty literal value
    {"_Z1fILi1", with_parameters},        // literal without its 'E'
    {"_Z1fIXfpn1_EEvv", with_parameters}, // negative parameter number
    {"_Z1fIXfp2147483646_EEvv", with_parameters},
    {"_Z1fIXfp2147483647_EEvv", with_parameters},
    {"_Z1fIXv23fooLi1EEEvv", with_parameters}, // vendor operator with 2 operands
    {"_Z1fIXcvT_EEvv", with_parameters},       // a cast without operand
    {"_Z1fIXzzEEvv", with_parameters},         // unknown operator code
    {"_Z1fIXnxLi1ELi2EEEvv", with_parameters},
    {"_Z1fIXnw_iXEEvv", with_parameters}, // new without a valid initializer
    {"_ZZ4mainE1x__12", with_parameters}, // "__" form from 10 needs its '_'
    {"_ZN1AUlTnXvE_E", with_parameters},  // bad lambda template head
    {"_ZN1SDCEv", with_parameters},       // a structured binding names something
    {"_Z1fDx", with_parameters},
    {"_Z1fDq", with_parameters},
    {"_Z1fT", with_parameters},
    {"_Z1fTn_", with_parameters},
    {"_Z3fooB", with_parameters},
    {"_Z5abc", with_parameters}, // identifier longer than the rest
    {"_ZNE", with_parameters},
    {"_ZNC1Ev", with_parameters},     // constructor without a last name
    {"_ZN1AS_1fEv", with_parameters}, // a substitution after a component
    {"_Z1fS_", with_parameters},
    {"_Z1fSzv", with_parameters},
    {"_Z1fSA_", with_parameters},
    {"_Z1fSa_", with_parameters},
    {"_Z1fSZZZZZZZZZZZZZZZZ_", with_parameters}, // a sequence id that overflows
    {"_GLOBAL__I_", with_parameters},
    {"_GLOBAL__sub_I_main", with_parameters},
    {"i", with_parameters},
    {"Pi", 0},
    {"", demangle_types_too},
    {"Z1fv", with_parameters},
    {"_ZTX", with_parameters},
    {"_Z3foo$v", with_parameters}, // '$' is skipped only in the Java forms
    {"_ZG", with_parameters},
    {"_ZT", with_parameters},
};

// Checks only that the whole read is refused, not which rule refused it. A name may therefore go
// on passing here for another reason after a rule has changed.
TEST(DemangleParse, FailureInputs) {
  for (const failure_case &c : failure_cases)
    EXPECT_EQ(dump_parse(c.name, c.options), "failed") << c.name;
}

// One name with the answers of both structor queries. Zero means that the name is not of that
// kind, or that it does not read as far as the query needs.
struct structor_case {
  const char *name;
  // Equals the digit after the C: C1 to C5 give 1 to 5. C6 is not accepted and gives 0.
  int constructor_kind;
  // Not the digit after the D. D0, D1 and D2 give 1, 2 and 3, which leaves 0 free to mean "no
  // destructor", while D4 and D5 give 4 and 5. There is no D3, so it answers 0.
  int destructor_kind;
};

// The kind comes from the innermost name: const members, template arguments, local names and
// inheriting constructors ("CI1") still answer. A vtable of a class, an ordinary function and text
// that is not mangled give 0 for both queries.
const structor_case structor_cases[] = {
    {"_ZN3FooC1Ev", 1, 0},
    {"_ZN3FooC2Ev", 2, 0},
    {"_ZN3FooC3Ev", 3, 0},
    {"_ZN3FooC4Ev", 4, 0},
    {"_ZN3FooC5Ev", 5, 0},
    {"_ZN3FooD0Ev", 0, 1},
    {"_ZN3FooD1Ev", 0, 2},
    {"_ZN3FooD2Ev", 0, 3},
    {"_ZN3FooD4Ev", 0, 4},
    {"_ZN3FooD5Ev", 0, 5},
    {"_ZN3FooD3Ev", 0, 0},
    {"_ZN3FooC6Ev", 0, 0},
    {"_ZN3Foo3barEv", 0, 0},
    {"_ZNK3FooD1Ev", 0, 2},
    {"_ZN3FooC1IiEEv", 1, 0},
    {"_ZZ1fvEN1AC2Ev", 2, 0},
    {"_ZNSsC1Ev", 1, 0},
    {"_ZN1DCI11BEi", 1, 0},
    {"_ZN3FooC2EvX", 2, 0}, // text after the name is not read
    {"_ZTV3Foo", 0, 0},
    {"_Z1fv", 0, 0},
    {"Foo", 0, 0},
    {"", 0, 0},
};

// Both queries run on each name, so a constructor that is also reported as a destructor fails here
// as well as a wrong kind does.
TEST(DemangleParse, StructorQueries) {
  for (const structor_case &c : structor_cases) {
    EXPECT_EQ(constructor_kind_of(c.name), c.constructor_kind) << c.name;
    EXPECT_EQ(destructor_kind_of(c.name), c.destructor_kind) << c.name;
  }
}

// A function type nesting DEPTH function types through their return types.
std::string nested_function_types(size_t depth) {
  // Depth 2 gives "FFvvEvE": the outer F takes the inner "FvvE" as its return type, then reads its
  // own v and E. Each added level costs three characters, one in front and two behind.
  return repeat("F", depth - 1) + "FvvE" + repeat("vE", depth - 1);
}

// The same nesting through pointer parameters.
std::string nested_function_pointers(size_t depth) {
  // Depth 2 gives "FvPFvvEE": the outer function returns void and takes a pointer to the inner
  // one, so the nesting runs through the parameter list instead of the return type. Each added
  // level costs four characters.
  return repeat("FvP", depth - 1) + "FvvE" + repeat("E", depth - 1);
}

// Pins the last accepted nesting, 2049 function types, and the first refused one, 2050, for both
// ways of nesting, so a count kept in only one of the two paths would show.
TEST(DemangleParse, FunctionTypeNestingLimit) {
  for (auto shape : {nested_function_types, nested_function_pointers}) {
    // The shape is a template argument of class A, followed by the constructor. The query can
    // answer 1 only after reading through the whole argument.
    std::string deepest = "_ZN1AI" + shape(2049) + "EC1Ev";
    std::string too_deep = "_ZN1AI" + shape(2050) + "EC1Ev";
    // The exact bound is checked through the structor queries because they have no size refusal;
    // these names are thousands of characters long.
    EXPECT_EQ(constructor_kind_of(deepest.c_str()), 1);
    EXPECT_EQ(constructor_kind_of(too_deep.c_str()), 0);
    std::string lifted = "_Z1f" + shape(2050);
    // With return type nesting this name has 6155 characters: 4 for "_Z1f", 2049 for the leading
    // Fs, 4 for "FvvE" and 4098 for the closing pairs. Without the flag it is therefore over the
    // 1024 character limit as well as over the nesting limit.
    EXPECT_FALSE(parses(lifted.c_str(), with_parameters));
    // demangle_no_recursion_limit lifts both refusals, for size and for function type nesting. It
    // does not lift the rule depth bound, which the deep inputs below still run into.
    EXPECT_TRUE(parses(lifted.c_str(), with_parameters | demangle_no_recursion_limit));
  }
}

// The boundary is inclusive: 1024 characters read and 1025 do not. The parameters are a flat run
// of ints, so nesting has no part in the refusal.
TEST(DemangleParse, LongInputsAreRefusedUnlessTheLimitIsLifted) {
  std::string longest = "_Z1f" + std::string(1020, 'i');
  std::string too_long = longest + "i";
  // An ASSERT because the checks that follow mean something only if the name sits exactly on the
  // limit: 4 characters of "_Z1f" plus 1020 parameters.
  ASSERT_EQ(longest.size(), 1024u);
  EXPECT_TRUE(parses(longest.c_str(), with_parameters));
  EXPECT_FALSE(parses(too_long.c_str(), with_parameters));
  EXPECT_TRUE(parses(too_long.c_str(), with_parameters | demangle_no_recursion_limit));
  // The structor queries have no size refusal.
  std::string long_constructor = "_ZN" + repeat("1A", 600) + "C1Ev";
  // The name has 1207 characters: "_ZN", 600 components of two characters and "C1Ev". It is past
  // the limit that parses enforces, yet the query still answers.
  EXPECT_EQ(constructor_kind_of(long_constructor.c_str()), 1);
}

// Deep shapes of a quarter of a megabyte, each over six times as deep as
// the rule depth bound, end with a result under every option, in a
// parameter list and inside the name the structor queries read: the reader
// counts the depth of every recursive rule. A run of pointer marks is read
// in a loop and so succeeds at any length.
TEST(DemangleParse, DeepInputsEndWithAResult) {
  // 131,072 levels. The cases scale their repeat counts by the length of the repeated piece, so a
  // one-letter piece may be repeated 2 * n times and a longer one n / 2 times.
  constexpr size_t n = size_t(1) << 17;
  // Uses n / 2 because that is the smallest repeat count among the cases. If
  // demangle_max_rule_depth were raised past 10,922 the build would stop here, instead of the
  // shapes quietly ceasing to exceed the bound by so wide a margin.
  static_assert(n / 2 > 6 * size_t(demangle_max_rule_depth));
  const struct {
    // Written as a bare type so that the same text can be used as a parameter, on its own and as a
    // template argument.
    std::string type;
    // Whether the text must read. Only the pointer run and the "sp" run do. Some others, such as
    // the "RK" run, are complete types refused for depth alone, while the runs of "F" and "Z" also
    // end before their closing parts.
    bool reads;
  } cases[] = {
      {repeat("P", 2 * n) + "i", true},
      {repeat("RK", n) + "i", false},
      {repeat("Dp", n) + "i", false},
      {repeat("N1AI", n / 2) + "i", false},
      {"DT" + repeat("ng", n) + "Li1EE", false},
      {"DT" + repeat("sp", n) + "fp_E", true},
      {repeat("F", n) + "v", false},
      {repeat("FvP", n / 2) + "i", false},
      {"N1AcvT_" + repeat("IT_", n / 2) + "EEv", false},
      {repeat("Z", n), false},
      {"N1AUl" + repeat("Tp", n) + "TyvE_E", false},
      {"N1AUl" + repeat("Tt", n) + "TyvE_E", false},
  };
  // Each shape goes through every entry: as a parameter under three sets of options, as a bare
  // type, and as a template argument in front of a constructor. Reaching the end of the loop
  // matters as much as the answers, since uncounted recursion would exhaust the stack.
  for (const auto &c : cases) {
    // A short label for the failure messages, which would otherwise print about a quarter of a
    // million characters.
    std::string shape = c.type.substr(0, 12);
    std::string function = "_Z1f" + c.type;
    for (int options : {with_parameters, with_parameters | demangle_java_style,
                        with_parameters | demangle_types_too}) {
      // Without this flag the size limit would refuse the text before any recursive rule was
      // entered, and the depth count would not be tested.
      options |= demangle_no_recursion_limit;
      EXPECT_EQ(parses(function.c_str(), options), c.reads) << shape;
    }
    // No "_Z1f" in front: the type is the whole input, which demangle_types_too allows. The
    // outcome must match the one inside a name.
    EXPECT_EQ(parses(c.type.c_str(), demangle_types_too | demangle_no_recursion_limit), c.reads)
        << shape;
    std::string constructor = "_ZN1AI" + c.type + "EC1Ev";
    // The class argument is read before the constructor, so a shape that is refused there costs
    // the query its answer and it returns 0, as it does for a name that is no constructor.
    EXPECT_EQ(constructor_kind_of(constructor.c_str()), c.reads ? 1 : 0) << shape;
    EXPECT_EQ(destructor_kind_of(constructor.c_str()), 0) << shape;
  }
}

// Template arguments inside a conversion operator's type are read, restored
// and read again; nested, that doubles per level. The attempt's budget of
// rule entries ends it.
TEST(DemangleParse, NestedConversionsEndWithAResult) {
  // Only 172 characters, far below the size limit, with 40 nested argument lists. At a doubling
  // for each level that would be about 2 to the power 40, or a million million, readings; only the
  // rule budget keeps this short name from running practically forever.
  std::string name = "_ZN1AcvT_" + repeat("IT_", 40) + "i" + repeat("E", 40) + "Ev";
  EXPECT_FALSE(parses(name.c_str(), with_parameters));
  // The structor query must come back as well, so the budget has to bound its reading and not just
  // that of the printing entry.
  EXPECT_EQ(constructor_kind_of(name.c_str()), 0);
  // A few levels stay well inside the budget and are read.
  std::string shallow = "_ZN1AcvT_" + repeat("IT_", 3) + "IiE" + repeat("E", 3) + "Ev";
  // Four nested argument lists, three "IT_" and the inner "IiE". This guards against a budget so
  // tight that ordinary nested conversions are refused.
  EXPECT_TRUE(parses(shallow.c_str(), with_parameters));
}

// Every prefix and simple mutations of the examples; the sanitizer build
// checks that none reads out of bounds or leaks.
TEST(DemangleParse, PrefixesAndMutationsAreHandled) {
  // Owned strings rather than pointers, since the expression examples are assembled here and must
  // outlive the loop that mutates them.
  std::vector<std::string> examples;
  for (case_list cases :
       std::initializer_list<case_list>{names_cases, special_cases, type_cases, substitution_cases})
    for (const parse_case &c : cases)
      examples.emplace_back(c.name);
  // Wrapped in the same frame as in the expression test, so the mutations also reach the letters
  // that close the expression and the argument list.
  for (const expression_case &c : expression_cases)
    examples.push_back(std::string("_Z1fIX") + c.expression + "EEvv");
  for (const failure_case &c : failure_cases)
    examples.emplace_back(c.name);
  // Characters with a meaning in the mangling: closers and separators, digits, and the letters
  // that open names, templates, literals and expressions. Putting one of them in tends to send the
  // reader down another rule instead of just stopping it.
  const char replacements[] = {'_', 'E', 'S', 'I', 'T', '0', '9', 'Z', 'N', 'L', 'X', 'D'};
  // Whatever reads prints the same text three times over, through both
  // forms, and the same as the entry point that reads and prints once.
  auto run = [](const std::string &text) {
    // The last entry adds a bit to the Java option, which also takes that combination through the
    // reader and both printers. The cast to int gives the list a single element type, which the
    // loop needs to deduce it.
    for (int options :
         {0, with_parameters, int(demangle_types_too), demangle_java_style | 0x40000}) {
      // Three prints run string form, callback form, string form. A print that left something
      // changed in the tree would show as a difference in the second or third.
      std::vector<demangle_test::rendering> renders =
          demangle_test::render_repeatedly(text.c_str(), options, 3);
      // The returned text belongs to the caller. It is copied into expected before it is freed,
      // and null, meaning no result, becomes nullopt.
      char *once = demangle_itanium_symbol(text.c_str(), options);
      demangle_test::rendering expected = once ? demangle_test::rendering(once) : std::nullopt;
      std::free(once);
      // An empty vector means that the text did not read at all, and the one-step entry must then
      // give nothing either. A tree that reads but does not print is a different case: it yields
      // three entries holding nullopt.
      if (renders.empty()) {
        EXPECT_EQ(expected, std::nullopt) << text << " options " << options;
        continue;
      }
      // Comparing optionals covers failure too: if the one-step entry gives nothing for a text
      // that reads, each of the three prints must also have failed.
      for (const demangle_test::rendering &render : renders)
        EXPECT_EQ(render, expected) << text << " options " << options;
    }
    // The expected kind of a mutated name is not known, so only a rule that holds for any text is
    // checked: a name is never both a constructor and a destructor.
    int constructor = constructor_kind_of(text.c_str());
    int destructor = destructor_kind_of(text.c_str());
    EXPECT_TRUE(constructor == 0 || destructor == 0) << text;
  };
  // Counts the unmodified examples that read with parameters, for the check at the end.
  size_t parsed = 0;
  for (const std::string &example : examples) {
    // The bound is inclusive, so both the empty text and the whole example are run. An example of
    // length L leads to 15L + 1 texts: L + 1 prefixes, L deletions, L doublings and 12L
    // replacements. For "_Z1fv" that is 76, each under four sets of options.
    for (size_t length = 0; length <= example.size(); ++length)
      run(example.substr(0, length));
    for (size_t i = 0; i < example.size(); ++i) {
      // Drops character i. With "_Z1fv" and i = 2 the length goes missing and "_Zfv" is left.
      run(example.substr(0, i) + example.substr(i + 1));
      // Doubles character i, because the second substr starts at i again. With "_Z1fv" and i = 2
      // this gives "_Z11fv", whose length now claims more text than there is.
      run(example.substr(0, i) + example[i] + example.substr(i));
      for (char c : replacements) {
        // A fresh copy for each replacement, so a text differs from the example in one place only.
        // Where the character is already c, the example itself is run again.
        std::string mutated = example;
        mutated[i] = c;
        run(mutated);
      }
    }
    parsed += parses(example.c_str(), with_parameters);
  }
  // Keeps the comparisons from holding trivially. If the reader refused everything, the prints and
  // the one-step entry would still agree on nothing; more than half of the examples reading shows
  // that real trees were printed.
  EXPECT_GT(parsed, examples.size() / 2);
}

// Fills some fields with leftovers before the call, so the test can tell a field that init sets
// from one that merely happened to be zero.
TEST(DemangleReader, InitFillsTheReaderAndKeepsTheUnresolvedNameMode) {
  const char text[] = "_Z1fv";
  demangle_reader r;
  // The one preset value that must survive. Init leaves this mode alone, so whoever creates a
  // reader has to set it beforehand, and it carries over when the same reader is initialised
  // again.
  r.unresolved_name_mode = -1;
  r.nodes_used = 7;
  // Any pointer that is not null serves here. It is only compared after init and never followed.
  r.last_name = reinterpret_cast<demangle_node *>(&r);
  init_demangle_reader(text, with_parameters, 5, &r);
  EXPECT_EQ(r.unresolved_name_mode, -1);
  EXPECT_EQ(r.start, text);
  EXPECT_EQ(r.end, text + 5);
  EXPECT_EQ(r.cursor, text);
  EXPECT_EQ(r.options, with_parameters);
  // Capacities follow from the length passed in: two nodes for each character and one substitution
  // for each, so a text of 5 gives 10 and 5.
  EXPECT_EQ(r.node_capacity, 10u);
  EXPECT_EQ(r.substitution_capacity, 5u);
  EXPECT_EQ(r.nodes_used, 0u);
  EXPECT_EQ(r.last_name, nullptr);
  // A short text gets the minimum budget, since one in proportion to its 5 characters would be
  // smaller.
  EXPECT_EQ(r.rules_left, demangle_min_rule_budget);
  // Reusing the same reader checks that the budget is set anew and not carried over. For a length
  // of 1,048,576 it is 64 rule entries per character, 67,108,864 in all.
  init_demangle_reader(text, 0, size_t(1) << 20, &r);
  EXPECT_EQ(r.rules_left, uint64_t(64) << 20);
}

// Looks up each table entry through the reader. A bisection depends on the table being sorted by
// code, so an entry added out of order would make some code unreachable and fail here with that
// code in the message.
TEST(DemangleTables, OperatorsAreFoundByBisection) {
  for (const operator_entry &entry : demangle_operators) {
    // The length is stored next to the spelling instead of being computed, so an edited spelling
    // with a stale length is caught here.
    EXPECT_EQ(entry.spelling_length, int(std::strlen(entry.spelling))) << entry.code;
    // The string_view makes this a comparison of characters rather than of pointers.
    if (std::string_view(entry.code) == "li")
      continue; // the literal operator takes its suffix; see the expression cases
    // "on" names an operator without giving it operands, so one frame suits every entry whatever
    // number of operands it takes. For "pl" the name is "_Z1fIXonplEEvv".
    std::string name = std::string("_Z1fIXon") + entry.code + "EEvv";
    EXPECT_EQ(dump_parse(name.c_str(), with_parameters),
              std::string("(name_with_type (template_instance \"f\" (template_argument_list "
                          "(operator_ref ") +
                  entry.code + "))) (function_type {void} (argument_list nil)))")
        << entry.code;
  }
}

// Ties the table to the reader in both directions: a letter with a name must read as that type,
// and one without must not read by itself.
TEST(DemangleTables, BuiltinLettersReadAsBareTypes) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // The table is indexed by the letter's distance from 'a', so 'i' is entry 8. It must keep a
    // place for each of the 26 letters, including those that name no type.
    const builtin_type_entry &entry = demangle_builtins[size_t(letter - 'a')];
    std::string text(1, letter);
    // A null name marks a letter that is no builtin type by itself. Testing it first also keeps a
    // null pointer from reaching the std::string constructor.
    std::string expected = entry.name ? "{" + std::string(entry.name) + "}" : "failed";
    if (letter == 'r')
      expected = "failed"; // restrict with nothing to qualify
    // demangle_types_too is needed because a single letter without "_Z" is refused under the
    // ordinary options.
    EXPECT_EQ(dump_parse(text.c_str(), demangle_types_too), expected) << letter;
  }
}

// The allocation has to hold the text and its terminator, and it grows by doubling. The three
// appends need 1, 4 and 9 bytes and lead to allocations of 2, 4 and 16.
TEST(DemangleGrowableString, DoublesAndTerminates) {
  growable_string string{};
  // Appending nothing still allocates, so the text is a valid empty string afterwards and not
  // null.
  append_to_growable_string("", 0, &string);
  EXPECT_EQ(string.allocation, 2u);
  EXPECT_STREQ(string.text, "");
  append_to_growable_string("abc", 3, &string);
  // Three characters and the terminator fill the 4 bytes exactly, so this catches a size check
  // that forgets the terminator or grows one step too early.
  EXPECT_EQ(string.allocation, 4u);
  append_to_growable_string("defgh", 5, &string);
  // Eight characters and the terminator need 9 bytes. Doubling from 4 passes 8, which is one too
  // small, and stops at 16.
  EXPECT_EQ(string.allocation, 16u);
  EXPECT_EQ(string.length, 8u);
  EXPECT_STREQ(string.text, "abcdefgh");
  EXPECT_FALSE(string.allocation_failed);
  // The buffer belongs to the caller and comes from the malloc family, so it is released with
  // free.
  std::free(string.text);
}

// The failure flag is sticky: once it is set, appends do nothing, so a caller may go on appending
// and look at the flag once at the end.
TEST(DemangleGrowableString, NothingIsAppendedAfterAFailure) {
  // Starts with the flag already set and no buffer, which gives the state after a failed
  // allocation without having to provoke one.
  growable_string string{nullptr, 0, 0, true};
  append_to_growable_string("abc", 3, &string);
  EXPECT_EQ(string.text, nullptr);
  EXPECT_EQ(string.length, 0u);
}

} // namespace
