/* f(2) becomes 2*g, and that g takes (9) from the source text after the call. */
#define f(a) a*g
#define g(a) f(a)
f(2)(9)
