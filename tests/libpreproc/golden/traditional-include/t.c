/*
 * E is empty, so "defined E" must see the name itself, not its expansion.
 */
#define E
#include "h.h"
after H __LINE__
#if defined E && defined(H) && H
ok
#if 0
#error no
skipped H
#endif
#endif
#line 100
L __LINE__
#ifdef __STDC__
stdc
#endif
__STDC_HOSTED__
