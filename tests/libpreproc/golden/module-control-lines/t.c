#define module m
#define N n
#define P p
module N.x:P;
module q:r(;
module s(;
#include "inc.h"
