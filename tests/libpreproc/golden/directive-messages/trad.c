/* A is defined, so the #elif follows a taken group and its condition cannot select anything. */
#define A 1
 #pragma x
#ifdef A
#elif 1
#endif
#ident "v1"
