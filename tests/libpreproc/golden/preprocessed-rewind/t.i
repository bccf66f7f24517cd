# 0 "x.c"
a
# 0 "x.c"
b
c
# 0 "x.c"
d
