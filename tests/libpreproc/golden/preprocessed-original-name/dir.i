# 1 "a.c"
# 1 "/src/dir//"
# 1 "b.h" 1
b
# 2 "a.c" 2
x
