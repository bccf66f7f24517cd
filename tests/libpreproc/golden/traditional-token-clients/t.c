/* O is 1 + 2, so #if O holds and Y is defined before the last line uses it. */
#define O 1 + 2
#define S(x) #x
#if O
#define Y S(a b)
#endif
O S(a b) Y
