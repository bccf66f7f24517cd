#define M a /* c */ b
M
x /* tail
