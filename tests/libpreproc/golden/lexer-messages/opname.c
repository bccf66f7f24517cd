/* These names are operators in C++ but ordinary identifiers in C, where they can be declared or
   defined. */
int and, bitor;
#define xor 1
