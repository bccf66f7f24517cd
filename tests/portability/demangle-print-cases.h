// The demangler's printed forms by feature: mangled names, options and the
// exact text each prints (null: the name fails). Shared by the library's
// tests and the probe's, which must reproduce every one.
#pragma once

#include "portability/demangle.h"

#include <initializer_list>
#include <span>

namespace demangle_print_cases {

// Short spelling for the tables. With this option parameters and clone suffixes are printed:
// "_Z3foov.constprop.0" gives "foo() [clone .constprop.0]", but only "foo" with options 0.
inline constexpr int with_parameters = demangle_with_parameters;
// A combination of four option bits, used by one row only. That row expects the same text as the
// row above it with options 0, so these bits must not disturb the "_GLOBAL_" forms.
inline constexpr int backtrace_options = 0x400b;

// The tables fill this aggregate by position, so the order of the fields is part of every row. It
// holds pointers to string literals, which live as long as the program; copying a row or passing a
// span of rows needs no ownership.
struct print_case {
  // Passed to the demangler as it stands. It need not begin with "_Z": bare types such as "Pi" and
  // the "_GLOBAL_" forms are inputs too.
  const char *name;
  // Bits joined with |, or 0. The same name may appear in several rows with different options, so
  // a name alone does not identify a row.
  int options;
  // The comparison is exact, blanks included, as in "A<B> >". Test for null before building a
  // std::string or calling strcmp, since neither accepts a null pointer.
  const char *text;
};
using case_list = std::span<const print_case>;

inline constexpr print_case interface_cases[] = {
    {"_GLOBAL__I_main", 0, "global constructors keyed to main"},
    {"_GLOBAL__I_main", backtrace_options, "global constructors keyed to main"},
    {"_GLOBAL_.D_foo", with_parameters, "global destructors keyed to foo"},
    {"_GLOBAL__I__Z1fv", with_parameters, "global constructors keyed to f()"},
    {"_GLOBAL__D__ZTV1A", with_parameters, "global destructors keyed to vtable for A"},
    {"_GLOBAL__I_", with_parameters, nullptr},
    {"_GLOBAL__sub_I_main", with_parameters, nullptr},
    {"i", demangle_types_too, "int"},
    {"Pi", demangle_types_too, "int*"},
    {"i", with_parameters, nullptr},
    {"Pi", 0, nullptr},
    {"_Z1fvX", with_parameters, nullptr},
    {"_Z1fvX", 0, "f"},
};

// Lengths decide where a component ends: 12 takes in "_GLOBAL__N_1", which prints as the anonymous
// namespace, while the nine characters "_GLOBAL_N" stay an ordinary name. Discriminators of local
// names vanish, so "E1x" and "E1x_0" both print "main::x", but closure numbers show: "UlvE_" is #1
// and "UlvE0_" is #2. "Ss" prints as "std::string" for a parameter, yet in full when a constructor
// follows or with demangle_verbose. In clone suffixes a number stays with its word, so
// ".isra.0.cold" makes two clones, not three. "operator<" keeps a blank before its template
// arguments.
inline constexpr print_case name_cases[] = {
    {"_ZN12_GLOBAL__N_13fooEv", with_parameters, "(anonymous namespace)::foo()"},
    {"_ZN9_GLOBAL_N3fooEv", with_parameters, "_GLOBAL_N::foo()"},
    {"_Z3foov.constprop.0", with_parameters, "foo() [clone .constprop.0]"},
    {"_Z3foov.isra.0.cold", with_parameters, "foo() [clone .isra.0] [clone .cold]"},
    {"_Z3foov.constprop.0", 0, "foo"},
    {"_ZZ4mainE1x", with_parameters, "main::x"},
    {"_ZZ4mainE1x_0", with_parameters, "main::x"},
    {"_ZZ4mainEs", with_parameters, "main::string literal"},
    {"_ZZ1fvEd_1x", with_parameters, "f()::{default arg#1}::x"},
    {"_ZZ1fvEN1S1gEv", with_parameters, "f()::S::g()"},
    {"_ZNSt8ios_base4InitC1Ev", with_parameters, "std::ios_base::Init::Init()"},
    {"_ZNSsC1Ev", with_parameters,
     "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
    {"_Z1fSs", with_parameters, "f(std::string)"},
    {"_Z1fSs", with_parameters | demangle_verbose,
     "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)"},
    {"_ZSt4cout", with_parameters, "std::cout"},
    {"_Z3fooB5cxx11v", with_parameters, "foo[abi:cxx11]()"},
    {"_ZDC1a1bE", with_parameters, "[a, b]"},
    {"_ZN1AF1fEv", with_parameters, "A::f[friend]()"},
    {"_ZW3foo3bazv", with_parameters, "baz@foo()"},
    {"_ZW3fooW3bar3bazv", with_parameters, "baz@foo.bar()"},
    {"_ZW3fooWP3bar3bazv", with_parameters, "baz@foo:bar()"},
    {"_ZN1AUt_E", with_parameters, "A::{unnamed type#1}"},
    {"_ZZ1fvENKUlvE_clEv", with_parameters, "f()::{lambda()#1}::operator()() const"},
    {"_ZZ1fvENKUlvE0_clEv", with_parameters, "f()::{lambda()#2}::operator()() const"},
    {"_ZN1DCI11BEi", with_parameters, "D::B(int)"},
    {"_ZN3FooD0Ev", with_parameters, "Foo::~Foo()"},
    // An abbreviation before a destructor names its class in full.
    {"_ZNSdD0Ev", with_parameters,
     "std::basic_iostream<char, std::char_traits<char> >::~basic_iostream()"},
    {"_ZN3FooD3Ev", with_parameters, nullptr},
    {"_ZNH1S1fES_", with_parameters, "S::f(this S)"},
    {"_ZNKSt6vectorIiSaIiEE4sizeEv", with_parameters,
     "std::vector<int, std::allocator<int> >::size() const"},
    {"_ZNKR1A1fEv", with_parameters, "A::f() const &"},
    {"_ZNVK1A1fEv", with_parameters, "A::f() const volatile"},
    {"_ZNO1A1fEv", with_parameters, "A::f() &&"},
    {"_ZltIiEvv", with_parameters, "void operator< <int>()"},
    {"_ZN1AcviEv", with_parameters, "A::operator int()"},
    {"_Znwm", with_parameters, "operator new(unsigned long)"},
    {"_ZdlPv", with_parameters, "operator delete(void*)"},
    {"_ZN1AixEi", with_parameters, "A::operator[](int)"},
    {"_Zli3_kmPKc", with_parameters, "operator\"\" _km(char const*)"},
};

// These names wrap another name or type in a fixed phrase. Thunk offsets must be parsed to find
// the target but are not printed: "Thn8_" is followed directly by Foo::bar. The construction
// vtable reverses its two operands: A::B comes first in the name, C::D first in the text. In a
// java resource the length covers the underscore too: 5 spans "_a$Sb", the underscore is dropped
// and "$S" becomes a slash, giving "a/b". A length of 1 leaves nothing after the underscore, so
// that name fails.
inline constexpr print_case special_cases[] = {
    {"_ZTV3Foo", with_parameters, "vtable for Foo"},
    {"_ZTT3Foo", with_parameters, "VTT for Foo"},
    {"_ZTIi", with_parameters, "typeinfo for int"},
    {"_ZTSi", with_parameters, "typeinfo name for int"},
    {"_ZTFi", with_parameters, "typeinfo fn for int"},
    {"_ZTJi", with_parameters, "java Class for int"},
    {"_ZThn8_N3Foo3barEv", with_parameters, "non-virtual thunk to Foo::bar()"},
    {"_ZTv0_n16_1fv", with_parameters, "virtual thunk to f()"},
    {"_ZTch0_v0_n8_1fv", with_parameters, "covariant return thunk to f()"},
    {"_ZTCN1A1BE0_N1C1DE", with_parameters, "construction vtable for C::D-in-A::B"},
    {"_ZTH1x", with_parameters, "TLS init function for x"},
    {"_ZTW1x", with_parameters, "TLS wrapper function for x"},
    {"_ZTAXLi1EE", with_parameters, "template parameter object for 1"},
    {"_ZGVZ1fvE1x", with_parameters, "guard variable for f()::x"},
    {"_ZGR1x", 0, "reference temporary #0 for x"},
    {"_ZGR1x_", with_parameters, nullptr},
    {"_ZGA1fv", with_parameters, "hidden alias for f()"},
    {"_ZGTt1fv", with_parameters, "transaction clone for f()"},
    {"_ZGTn1fv", with_parameters, "non-transaction clone for f()"},
    {"_ZGIW3foo", with_parameters, "initializer for module foo"},
    {"_ZGr5_a$Sb", with_parameters, "java resource a/b"},
    {"_ZGr1_", with_parameters, nullptr},
};

// Mangled modifiers run from the outside in, but C++ writes them around the declarator.
// "PFPFivEvE" is a pointer to a function returning a pointer to a function returning int, and
// prints as "int (*(*)())()". Arrays and functions therefore need parentheses as soon as a
// pointer, reference or member pointer applies to them, and a function's name and parameters go
// inside such a return type: "int (*f<int>())()". A lone void parameter prints as an empty list,
// but "vi" keeps it: "f(void, int)". "DF16b" has a printed form; "DF32b" fails.
inline constexpr print_case declarator_cases[] = {
    {"_Z1fPKc", with_parameters, "f(char const*)"},
    {"_Z1fPVKi", with_parameters, "f(int const volatile*)"},
    // A qualifier already pending in the same group prints once, also when
    // a template argument brings it; a pointer ends the group.
    {"_Z1fPVVi", with_parameters, "f(int volatile*)"},
    {"_Z1fIKiEvKT_", with_parameters, "void f<int const>(int const)"},
    {"_Z1fIVKiEvVKT_", with_parameters, "void f<int const volatile>(int const volatile)"},
    {"_Z1fIVKiEvKT_", with_parameters, "void f<int const volatile>(int volatile const)"},
    {"_Z1fIKiEvKPT_", with_parameters, "void f<int const>(int const* const)"},
    {"_Z1fCd", with_parameters, "f(double _Complex)"},
    {"_Z1fU3foo1A", with_parameters, "f(A foo)"},
    {"_Z1fu3foo", with_parameters, "f(foo)"},
    {"_Z1fUe1A1Bv", with_parameters, "f({enum:A{B}}, void)"},
    {"_Z1fDv4_f", with_parameters, "f(float __vector(4))"},
    {"_Z1fDn", with_parameters, "f(decltype(nullptr))"},
    {"_Z1fDF16_", with_parameters, "f(_Float16)"},
    {"_Z1fDF64x", with_parameters, "f(_Float64x)"},
    {"_Z1fDF16b", with_parameters, "f(std::bfloat16_t)"},
    {"_Z1fDF32b", with_parameters, nullptr},
    {"_Z1fv", with_parameters, "f()"},
    {"_Z1fvi", with_parameters, "f(void, int)"},
    // Arrays.
    {"_Z1fA_i", with_parameters, "f(int [])"},
    {"_Z1fA2_A3_i", with_parameters, "f(int [2][3])"},
    {"_Z1fRA10_i", with_parameters, "f(int (&) [10])"},
    {"_Z1fPA10_i", with_parameters, "f(int (*) [10])"},
    {"_Z1fPKA3_i", with_parameters, "f(int const (*) [3])"},
    {"_Z1fRA2_A3_Ki", with_parameters, "f(int const (&) [2][3])"},
    {"_Z1fM1AA3_i", with_parameters, "f(int (A::*) [3])"},
    // Functions and member pointers.
    {"_Z1fM1Ai", with_parameters, "f(int A::*)"},
    {"_Z1fM1AFivE", with_parameters, "f(int (A::*)())"},
    {"_Z1fM1AKFvvE", with_parameters, "f(void (A::*)() const)"},
    {"_Z1fPM1AFvvE", with_parameters, "f(void (A::**)())"},
    {"_Z1fPFvvE", with_parameters, "f(void (*)())"},
    {"_Z1fPFivE", with_parameters, "f(int (*)())"},
    {"_Z1fRFvvE", with_parameters, "f(void (&)())"},
    {"_Z1fOFvvE", with_parameters, "f(void (&&)())"},
    {"_Z1fPFPFivEvE", with_parameters, "f(int (*(*)())())"},
    {"_Z1fIiEPFivEv", with_parameters, "int (*f<int>())()"},
    {"_Z1fPDoFvvE", with_parameters, "f(void (*)() noexcept)"},
    {"_Z1fDOLb1EEFvvE", with_parameters, "f(void () noexcept(true))"},
    {"_Z1fDwiEFvvE", with_parameters, "f(void () throw(int))"},
    {"_Z1fPDxFvvE", with_parameters, "f(void (*)() transaction_safe)"},
    {"_Z1fZ1gvE1S", with_parameters, "f(g()::S)"},
};

// A parameter reference needs arguments to bind to, so "_Z1fT_" fails; in "cvT_IiE" the arguments
// come only after the reference and must still be found. References collapse to && only when both
// are &&: "IRiEvOT_" gives int&. A pack named outside an expansion yields one element, and which
// one depends on what was printed before: "T_" alone gives int, but after "DpT_" it gives double.
// Expansions repeat the whole pattern, so "DpPFT_vE" prints two function pointers. Two closing
// angle brackets are kept apart by a blank.
inline constexpr print_case template_cases[] = {
    {"_Z1fI1AI1BEEvv", with_parameters, "void f<A<B> >()"},
    {"_Z1fIiEvT_", with_parameters, "void f<int>(int)"},
    {"_ZN1AIiE1fIdEEvT_", with_parameters, "void A<int>::f<double>(double)"},
    {"_Z1fT_", with_parameters, nullptr},
    {"_ZN1AcvT_IiEEv", with_parameters, "A::operator int<int>()"},
    {"_Z1fIiEvvQLb1E", with_parameters, "void f<int>() requires true"},
    {"_Z1fIiQLb1EEvv", with_parameters, "void f<int>() requires true"},
    // Reference collapsing through template parameters.
    {"_Z1fIRiEvOT_", with_parameters, "void f<int&>(int&)"},
    {"_Z1fIOiEvRT_", with_parameters, "void f<int&&>(int&)"},
    {"_Z1fIRiEvRT_", with_parameters, "void f<int&>(int&)"},
    {"_Z1fIOiEvOT_", with_parameters, "void f<int&&>(int&&)"},
    {"_Z1fIRiOiEvOT_RT0_", with_parameters, "void f<int&, int&&>(int&, int&)"},
    {"_Z1fIiEvRKT_", with_parameters, "void f<int>(int const&)"},
    // Packs inside and outside expansions.
    {"_Z1fIJidEEvT_", with_parameters, "void f<int, double>(int)"},
    {"_Z1fIJidEEvDpT_", with_parameters, "void f<int, double>(int, double)"},
    {"_Z1fIJidEEvDpT_T_", with_parameters, "void f<int, double>(int, double, double)"},
    {"_Z1fIJidEEvDpPFT_vE", with_parameters, "void f<int, double>(int (*)(), double (*)())"},
    {"_Z1fIJRiOiEEvDpOT_", with_parameters, "void f<int&, int&&>(int&, int&&)"},
    {"_Z1fIJEEvv", with_parameters, "void f<>()"},
    // An empty pack prints nothing, and no separator stands next to it,
    // first, in the middle or last, in argument and parameter lists alike.
    {"_Z1fIJEiEvv", with_parameters, "void f<int>()"},
    {"_Z1aIiJEiEvv", with_parameters, "void a<int, int>()"},
    {"_Z1fIiJEEvv", with_parameters, "void f<int>()"},
    {"_Z1fIJEJEiJEdJEEvv", with_parameters, "void f<int, double>()"},
    {"_Z1fIJEJEEvv", with_parameters, "void f<>()"},
    {"_Z1fIJEEvDpT_i", with_parameters, "void f<>(int)"},
    {"_Z1fIJEEviDpT_", with_parameters, "void f<>(int)"},
    {"_Z1fIJEEviDpT_d", with_parameters, "void f<>(int, double)"},
    // A pack whose elements are packs: the empty ones print nothing in the
    // expansion too.
    {"_Z1fIJiJEdEEvDpT_", with_parameters, "void f<int, double>(int, double)"},
    {"_Z1fIJJEJEEEvDpT_", with_parameters, "void f<>()"},
    {"_Z1fIJJEiEEvDpT_", with_parameters, "void f<int>(int)"},
    {"_Z1fIJE1AIiEEvv", with_parameters, "void f<A<int> >()"},
    // A separator taken back is taken back whole: the closing '>' still
    // follows a '>', and gets its blank, at every depth and wherever the
    // empty pack comes from.
    {"_Z1fI1AIiEJEEvv", with_parameters, "void f<A<int> >()"},
    {"_Z1fI1AI1BIiEJEEEvv", with_parameters, "void f<A<B<int> > >()"},
    {"_Z1fI1AIiEJJEEEvv", with_parameters, "void f<A<int> >()"},
    {"_Z1fI1AIiEJEJEEvv", with_parameters, "void f<A<int> >()"},
    {"_Z1fIJ1AIiEJEEEvv", with_parameters, "void f<A<int> >()"},
    {"_Z1fDp1A", with_parameters, "f(A...)"},
    // An expansion of a reference shared with another template's scope
    // (the outer g<S, char...> repeats f's "T0&&..." by its substitution):
    // the reference resolves in the scope of its first print, and the pack
    // is counted there too, whether the outer pack is longer or shorter.
    {"_Z1gIZ1fIiJidEEvDpOT0_E1SJcccEEvS3_", with_parameters,
     "void g<f<int, int, double>(int&&, double&&)::S, char, char, char>(int&&, double&&)"},
    {"_Z1gIZ1fIiJidEEvDpOT0_E1SJcEEvS3_", with_parameters,
     "void g<f<int, int, double>(int&&, double&&)::S, char>(int&&, double&&)"},
    // The same shape in a name a compiler made.
    {"_ZN2v88internal11StringShape33DispatchToSpecificTypeWithoutCastIZNS1_"
     "22DispatchToSpecificTypeIZNKS0_6String7GetImplEiNS0_16PtrComprCageBaseERKNS0_"
     "31SharedStringAccessGuardIfNeededEE19StringGetDispatchertJRiRS5_S8_EEET0_S4_DpOT1_"
     "E17CastingDispatchertJRS4_SA_SB_S8_EEESC_SF_",
     with_parameters,
     "unsigned short v8::internal::StringShape::DispatchToSpecificTypeWithoutCast<"
     "v8::internal::StringShape::DispatchToSpecificType<v8::internal::String::GetImpl(int, "
     "v8::internal::PtrComprCageBase, v8::internal::SharedStringAccessGuardIfNeeded const&) "
     "const::StringGetDispatcher, unsigned short, int&, v8::internal::PtrComprCageBase&, "
     "v8::internal::SharedStringAccessGuardIfNeeded const&>(v8::internal::String, int&, "
     "v8::internal::PtrComprCageBase&, v8::internal::SharedStringAccessGuardIfNeeded "
     "const&)::CastingDispatcher, unsigned short, v8::internal::String&, int&, "
     "v8::internal::PtrComprCageBase&, v8::internal::SharedStringAccessGuardIfNeeded "
     "const&>(int&, v8::internal::PtrComprCageBase&, "
     "v8::internal::SharedStringAccessGuardIfNeeded const&)"},
};

// Most of these expressions sit in a decltype return type, so the text comes before the function
// name. "fp_" prints as {parm#1}, since parameters have no names in a mangling. An underscore
// tells prefix from postfix: "pp_fp_" is ++{parm#1}, "ppfp_" is {parm#1}++. A greater-than
// comparison gets extra parentheses. Literal operands are parenthesised after throw and in a fold,
// but not as an index or in a braced list. "sZT_" prints the size of the pack, 2 for int and
// double, while folds keep "..." and are not expanded.
inline constexpr print_case expression_cases[] = {
    {"_Z1fIiEDTplfp_fp_ET_", with_parameters, "decltype ({parm#1}+{parm#1}) f<int>(int)"},
    {"_Z1fIiEDTgtfp_fp_Ev", with_parameters, "decltype (({parm#1}>{parm#1})) f<int>()"},
    {"_Z1fIiEDTscT_fp_Ev", with_parameters, "decltype (static_cast<int>({parm#1})) f<int>()"},
    {"_Z1fIiEDTcl1gfp_EEv", with_parameters, "decltype (g({parm#1})) f<int>()"},
    {"_Z1fIiEDTdtfp_1xEv", with_parameters, "decltype ({parm#1}.x) f<int>()"},
    {"_Z1fIiEDTppfp_Ev", with_parameters, "decltype ({parm#1}++) f<int>()"},
    {"_Z1fIiEDTpp_fp_Ev", with_parameters, "decltype (++{parm#1}) f<int>()"},
    {"_Z1fIiEDTstT_Ev", with_parameters, "decltype (sizeof (int)) f<int>()"},
    {"_Z1fIiEDTszfp_Ev", with_parameters, "decltype (sizeof {parm#1}) f<int>()"},
    {"_Z1fIiEDTqufp_fp_fp_Ev", with_parameters, "decltype ({parm#1}?{parm#1} : {parm#1}) f<int>()"},
    {"_Z1fIiEDTnw_T_EEv", with_parameters, "decltype (new int) f<int>()"},
    {"_Z1fIiEDTgsnw_T_EEv", with_parameters, "decltype (::new int) f<int>()"},
    {"_Z1fIiEDTadL_ZN1A1gEvEEv", with_parameters, "decltype (&A::g) f<int>()"},
    {"_Z1fIiEDTixfp_Li0EEv", with_parameters, "decltype ({parm#1}[0]) f<int>()"},
    {"_Z1fIiEDTcvT_fp_Ev", with_parameters, "decltype ((int){parm#1}) f<int>()"},
    {"_Z1fIiEDTcvT__fp_fp_EEv", with_parameters, "decltype ((int)({parm#1}, {parm#1})) f<int>()"},
    {"_Z1fIiEDTtlT_Li1ELi2EEEv", with_parameters, "decltype (int{1, 2}) f<int>()"},
    {"_Z1fIiEDTtwLi1EEv", with_parameters, "decltype (throw (1)) f<int>()"},
    {"_Z1fIiEDTtrEv", with_parameters, "decltype (throw) f<int>()"},
    {"_Z1fIXu3fooiEEEvv", with_parameters, "void f<foo(int)>()"},
    {"_Z1fIXdXLi0ELi1ELi2EEEvv", with_parameters, "void f<[0 ... 1]=(2)>()"},
    // Packs counted and folded.
    {"_Z1fIJidEEDTsZT_EDpT_", with_parameters, "decltype (2) f<int, double>(int, double)"},
    {"_Z1fIJidEEDTsPT_iEEv", with_parameters, "decltype (2) f<int, double>()"},
    {"_Z1fIJiiEEDTflplfp_EDpT_", with_parameters,
     "decltype ((...+{parm#1})) f<int, int>(int, int)"},
    {"_Z1fIJidEEDTfrplfp_EDpT_", with_parameters,
     "decltype (({parm#1}+...)) f<int, double>(int, double)"},
    {"_Z1fIJidEEDTfLplfp_Li0EEDpT_", with_parameters,
     "decltype (({parm#1}+...+(0))) f<int, double>(int, double)"},
};

// The type letter chooses the form. Int has no suffix, and j, l, m, x and y give u, l, ul, ll and
// ull. A bool prints as a word for 0 and 1 only; 2 falls back to the cast form, "(bool)2". Char
// also uses a cast, with the number and not the character. A floating value keeps its encoded hex
// digits in brackets and is not converted. The letter n before the digits is a minus sign, placed
// outside the brackets for double. A type with no value after it fails.
inline constexpr print_case literal_cases[] = {
    {"_Z1fILb0EEvv", with_parameters, "void f<false>()"},
    {"_Z1fILb1EEvv", with_parameters, "void f<true>()"},
    {"_Z1fILb2EEvv", with_parameters, "void f<(bool)2>()"},
    {"_Z1fILin5EEvv", with_parameters, "void f<-5>()"},
    {"_Z1fILj5EEvv", with_parameters, "void f<5u>()"},
    {"_Z1fILl5EEvv", with_parameters, "void f<5l>()"},
    {"_Z1fILm5EEvv", with_parameters, "void f<5ul>()"},
    {"_Z1fILx5EEvv", with_parameters, "void f<5ll>()"},
    {"_Z1fILy5EEvv", with_parameters, "void f<5ull>()"},
    {"_Z1fILc65EEvv", with_parameters, "void f<(char)65>()"},
    {"_Z1fILd3ff00000EEvv", with_parameters, "void f<(double)[3ff00000]>()"},
    {"_Z1fILdn3ff00000EEvv", with_parameters, "void f<(double)-[3ff00000]>()"},
    {"_Z1fILiEEvv", with_parameters, nullptr},
};

// Without a declared head, a parameter of a generic lambda prints as auto and counts from 1: "T_"
// is auto:1, "T0_" is auto:2. With a head, names are invented and count from 0, in one sequence
// across all kinds, so a type followed by a value gives $T0 and $N1, not $N0. In the rows where f
// takes the closure as its argument, the "T_" inside the head must mean $T0; looked up among f's
// arguments it would name the closure itself. Those rows print the closure twice, and both texts
// must agree.
inline constexpr print_case closure_cases[] = {
    {"_Z1fUlT_E_", with_parameters, "f({lambda(auto:1)#1})"},
    {"_Z1fUlT_T0_E_", with_parameters, "f({lambda(auto:1, auto:2)#1})"},
    {"_Z1fUlTyT_E_", with_parameters, "f({lambda<typename $T0>($T0)#1})"},
    {"_Z1fUlTyTyT0_E_", with_parameters, "f({lambda<typename $T0, typename $T1>($T1)#1})"},
    {"_Z1fUlTpTyDpT_E_", with_parameters, "f({lambda<typename... $T0>(($T0)...)#1})"},
    {"_Z1fUlTpTyTyT0_E_", with_parameters, "f({lambda<typename... $T0, typename $T1>($T1)#1})"},
    {"_ZN1AUlTnivE_E", with_parameters, "A::{lambda<int $N0>()#1}"},
    {"_ZN1AUlTtTyEvE_E", with_parameters, "A::{lambda<template<typename> class $TT0>()#1}"},
    {"_ZN1AUlTyT_E0_E", with_parameters, "A::{lambda<typename $T0>($T0)#2}"},
    // A declaration of the head that names an earlier parameter of the same
    // head ([]<typename T, T N>): as a type, under a pointer, in a pack, in
    // a template template parameter's own head; a declaration that names
    // itself is no earlier parameter and takes the invented name.
    {"_Z1fIZ1gvEUlTyTnivE_EvT_", with_parameters,
     "void f<g()::{lambda<typename $T0, int $N1>()#1}>(g()::{lambda<typename $T0, int $N1>()#1})"},
    {"_Z1fIZ1gvEUlTyTnT_vE_EvT_", with_parameters,
     "void f<g()::{lambda<typename $T0, $T0 $N1>()#1}>(g()::{lambda<typename $T0, $T0 $N1>()#1})"},
    {"_Z1fIZ1gvEUlTyTnPT_vE_EvT_", with_parameters,
     "void f<g()::{lambda<typename $T0, $T0* $N1>()#1}>(g()::{lambda<typename $T0, $T0* "
     "$N1>()#1})"},
    {"_Z1fIZ1gvEUlTyTpTnT_vE_EvT_", with_parameters,
     "void f<g()::{lambda<typename $T0, $T0... $N1>()#1}>(g()::{lambda<typename $T0, $T0... "
     "$N1>()#1})"},
    {"_Z1fIZ1gvEUlTyTtTnT_EvE_EvT_", with_parameters,
     "void f<g()::{lambda<typename $T0, template<$T0> class $TT1>()#1}>(g()::{lambda<typename "
     "$T0, template<$T0> class $TT1>()#1})"},
    {"_ZN1AUlTyTnT_T_E_E", with_parameters, "A::{lambda<typename $T0, $T0 $N1>($T0)#1}"},
    {"_ZN1AUlTnT_vE_E", with_parameters, "A::{lambda<auto:1 $N0>()#1}"},
};

// Local function templates and generic lambdas: the local entity's
// template arguments bind the parameters of its type.
inline constexpr print_case local_template_cases[] = {
    {"_ZZ1fvE1gIiEvT_", with_parameters, "void f()::g<int>(int)"},
    {"_ZZ1fvEN1S1gIiEEvT_", with_parameters, "void f()::S::g<int>(int)"},
    {"_ZZ1fvENK1S1gIiEEvT_", with_parameters, "void f()::S::g<int>(int) const"},
    {"_ZZ1fvENKR1S1gIiEEvT_", with_parameters, "void f()::S::g<int>(int) const &"},
    {"_ZZ1fvENO1S1gIiEEvT_", with_parameters, "void f()::S::g<int>(int) &&"},
    // A default-argument scope hides the return type, not the template.
    {"_ZZ1fvEd_N1S1gIiEEvT_", with_parameters, "f()::{default arg#1}::S::g<int>(void, int)"},
    {"_ZZZ1fvE1gvEN1S1hIiEEvT_", with_parameters, "void f()::g()::S::h<int>(int)"},
    {"_ZZ1fIiEvvEN1S1gIdEEvT_", with_parameters, "void f<int>()::S::g<double>(double)"},
    // Generic lambdas' call operators: one parameter, two, a pack, inside
    // a template function and inside another lambda.
    {"_ZZ1fvENKUlT_E_clIiEEDaS_", with_parameters,
     "auto f()::{lambda(auto:1)#1}::operator()<int>(int) const"},
    {"_ZZ1fvENKUlT_T0_E_clIidEEDaS_S0_", with_parameters,
     "auto f()::{lambda(auto:1, auto:2)#1}::operator()<int, double>(int, double) const"},
    {"_ZZ1fvENKUlDpT_E_clIJidEEEDaS0_", with_parameters,
     "auto f()::{lambda((auto:1)...)#1}::operator()<int, double>(int, double) const"},
    {"_ZZ1fIiEvvENKUlT_E_clIdEEDaS0_", with_parameters,
     "auto f<int>()::{lambda(auto:1)#1}::operator()<double>(double) const"},
    {"_ZZZ1fvENKUlvE_clEvENKUlT_E_clIiEEDaS0_", with_parameters,
     "auto f()::{lambda()#1}::operator()() const::{lambda(auto:1)#1}::operator()<int>(int) "
     "const"},
};

// Each option is shown by a name whose text it changes. Java style writes "." for "::", drops the
// pointer star, renames types (b is boolean, x is long) and turns JArray<int> into "int[]". It
// also decodes "__U0041_" as hex 41, the letter A, but a fifth digit or an underscore among the
// digits leaves the name as it was, and so does leaving the option out. demangle_return_type_last
// appends the return type with no blank: "f<int>()void". demangle_verbose spells out "So", which
// otherwise prints as "std::ostream".
inline constexpr print_case option_cases[] = {
    {"_Z1fIiEPFivEv", with_parameters | demangle_no_return_type, "f<int>()"},
    {"_Z1fIiEvv", with_parameters | demangle_return_type_last, "f<int>()void"},
    {"_Z1fP6JArrayIiE", with_parameters | demangle_java_style | demangle_return_type_last,
     "f(int[])"},
    {"_ZN3foo3barEPi", with_parameters | demangle_java_style, "foo.bar(int)"},
    {"_Z1fbjx", with_parameters | demangle_java_style, "f(boolean, unsigned, long)"},
    {"_Z8__U0041_v", with_parameters | demangle_java_style, "A()"},
    {"_Z8__U0041_v", with_parameters, "__U0041_()"},
    {"_Z9__U10041_v", with_parameters | demangle_java_style, "__U10041_()"},
    {"_Z8__U0_41_v", with_parameters | demangle_java_style, "__U0_41_()"},
    {"_Z9__U000_41v", with_parameters | demangle_java_style, "__U000_41()"},
    {"_Z1fSo", with_parameters | demangle_verbose,
     "f(std::basic_ostream<char, std::char_traits<char> >)"},
    {"_Z1fSo", with_parameters | demangle_ansi_style | demangle_itanium_style, "f(std::ostream)"},
};

// The single list to loop over for complete coverage. A new table must be added here as well, or a
// loop over this list passes it by without any error. The tables differ in length, and conversion
// to case_list lets them share one element type; the spans refer to the arrays above and copy no
// rows. A span does not carry its table's name, so a failure message should show the mangled name
// and options of the row.
inline const std::initializer_list<case_list> all_cases = {
    interface_cases,  name_cases,    special_cases, declarator_cases,     template_cases,
    expression_cases, literal_cases, closure_cases, local_template_cases, option_cases};

} // namespace demangle_print_cases
