/*
 * Undefines, then defines, a keyword, an attribute name and a name with two leading underscores.
 */
#undef int
#undef likely
#undef __kw
#define int long
#define likely(x) x
#define __kw 1
