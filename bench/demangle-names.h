// Names of the shapes backtraces and symbol listings show, shared by the
// demangler's benchmarks.
#pragma once

inline const char *const demangle_bench_names[] = {
    "_ZNKSt6vectorIiSaIiEE4sizeEv",
    "_ZZ1fvENKUlvE_clEv",
    "_ZN6detail13new_allocatorIcE8allocateEmPKv",
    "_ZNSt4treeISsSt4pairIKSsiESt6selectIS2_ESt4lessISsESaIS2_EE5eraseEPSt4nodeIS2_E",
    "_Z1fIiEDTplfp_fp_ET_",
    "_ZThn8_N3Foo3barEv",
    "_ZN5outer5inner7processIJidEEEvDpOT_",
    "_ZNK3map4findERKSsPFvPvE",
    "_ZN4core7context14report_messageEPKcz",
    "_ZTVN4core13report_windowE",
};
