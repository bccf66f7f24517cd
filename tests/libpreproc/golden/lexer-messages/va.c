/* Uses the two reserved names outside macros and in W, which has no variable arguments, besides
   their proper place in V. */
__VA_ARGS__
__VA_OPT__
#define V(...) __VA_OPT__(x) __VA_ARGS__
#define W(a) __VA_OPT__ __VA_ARGS__
V(1) V()
