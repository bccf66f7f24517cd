/* The lone backslash in s(a\) would escape the closing quote of the string made by #x. */
#define s(x) #x
s("a\n" c) s(a\)
