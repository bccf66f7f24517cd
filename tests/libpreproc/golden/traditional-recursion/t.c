/* Traditional expansion does not hide a macro's own name, so f and o would expand without end
   unless caught. */
#define f(x) [f(x)]
f(1)
#define o <o>
o
