/* The variable argument is left out in V(x) but present and empty in V(x,). */
#define V(fmt, ...) f(fmt , ## __VA_ARGS__)
V(x) V(x,)
