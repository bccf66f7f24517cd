z
# 7 "q.c"
w
