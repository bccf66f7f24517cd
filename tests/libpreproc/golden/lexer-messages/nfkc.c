/* Both letters are valid in identifiers but change under NFKC, to a and H. */
int ª;
int ℌ;
