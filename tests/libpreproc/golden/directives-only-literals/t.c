int x = 1'2;
#if 0
hidden
#endif
char c = 'a';
auto s = R"x(a " # b
#define Z)x";
auto t = fooR"q";
#define Y 2
y = u8R"(#)" LR"(#)" 0x1'f;
R"()x";
#define W
