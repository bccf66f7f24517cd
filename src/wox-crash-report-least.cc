// Least form of crash reproduction until it lands: nothing is repeated.
#include "wox-crash-report.h"

void try_generate_repro(char **) {}
