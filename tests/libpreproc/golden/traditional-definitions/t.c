/* Redefines F, O and P with changes in spacing, inside a string or in a parameter name, which a
   traditional redefinition check must tell apart. */
#define F(a, bb) [a] "bb" a##bb  x
#define O  one   /* c */ two  
#define E()
#define N
#define P(p) p
#define F(a,bb) [a]  "bb"	a##bb x
#define F(a,bb) [a] "bb " a##bb x
#define P(q) q
#define O one two
