#define B
#ifdef A
#elifdef B
#endif
#warning w
#ident "v1"
#sccs "v2"
