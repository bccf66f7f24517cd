/* Takes traditional expansion through its edge cases: parameters inside quotes, calls spread over
   lines, wrong argument counts, a comment between two names, self-reference, and redefinitions
   that differ in spacing or text. */
#define STR(x) "x"
#define OBJ one   two
#define F(a, b) a + b
#define E() empty
STR(he said "hi") STR(a "b\n" c)
OBJ and # middle
  # indented
F(1,
  2) end
F
(3, 4) E() F(x) F(1,2,3)
#assert machine(vax)
#if defined(OBJ) && F(1,1) && #machine(vax)
yes
#else
no
#endif
a/**/b
#define f(x) f(x)
f(1)
#define a a b
a
/* open
  still in comment */ after
#define W  one   two
#define W one two
#define W one three
#define Q "a  b"
#define Q "a b"
#define R(x) x  /* c */ y
#define R(x) x y
#define bad(x,,y) z
bad
