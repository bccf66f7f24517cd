#ifndef GUARD_H
#define GAURD_H
#endif
