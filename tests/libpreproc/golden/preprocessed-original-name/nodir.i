# 1 "a.c"
# 1 "/src/dir/"
y
