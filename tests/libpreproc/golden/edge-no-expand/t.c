/* F stays unexpanded inside its own expansion, so the result is F(F(1) 1) F(1) 1. */
#define F(x) F(x) x
F(F(1))
