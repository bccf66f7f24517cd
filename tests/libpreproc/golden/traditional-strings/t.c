/* Traditional expansion replaces parameters inside quotes, so both "x" and 'x' take the argument. */
#define STR(x) "x"
#define CH(x) 'x'
STR(he said "hi") STR(a "b\n" c) CH(y)
