in header X
#define Z
