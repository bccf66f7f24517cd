// Subcommands for the portability library.
#include "probe.h"
