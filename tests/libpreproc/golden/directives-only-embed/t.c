/* limit(3) caps the bytes taken from res.bin; prefix and suffix wrap them if there are any. */
x
#embed "res.bin" limit(3) prefix(p,) suffix(,s)
y
int a[] = {
#embed "res.bin"
};
