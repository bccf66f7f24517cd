#defineA 1
#ifA
A
#endif
  x  y
