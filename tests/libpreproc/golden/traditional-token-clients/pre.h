/* Gives PRE the body O, a name that t.c defines as a macro. */
#define PRE O
