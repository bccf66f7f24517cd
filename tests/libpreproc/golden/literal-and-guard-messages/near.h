#ifndef NEAR_H
#define OTHER
#endif
