import <
module x;
import <a.h
int y;
