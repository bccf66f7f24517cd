/* Pasting + and / forms no valid token, whereas x and y form the identifier xy. */
#define G(a, b) a ## b
G(+, /) G(x, y)
