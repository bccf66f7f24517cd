/* V() gives [] and an empty string; V(1) gives [x] and "a b", with the blanks reduced to one. */
#define V(...) [__VA_OPT__(x)] #__VA_OPT__(a   b)
V() V(1)
