#include "guard.h"
#include "near.h"
