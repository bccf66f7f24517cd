int a;
#define X 1
X /* # not
 # still not */ "a # b" '#'
  # define Y 2
foo \
#bar
#if X
yes Y
#else
no
#endif
#include "h.h"
last