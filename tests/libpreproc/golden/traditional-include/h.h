/* Defines H for t.c to test and shows __LINE__ and __FILE__ inside a header. */
#define H 1
in header __LINE__ __FILE__
