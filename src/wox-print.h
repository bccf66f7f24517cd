// The print queries, --help, --version and the -v configuration details.
#pragma once

#include <cstdio>

// Records a print query option (an OPT_print_* code) given on the command
// line.
void record_print_query(unsigned code);
// Forgets the print queries recorded, for a driver run again.
void forget_print_queries();
// Answers the first print request given; true when the driver must stop
// with status 0.
bool handle_print_requests();
// The configuration lines and the version line.
void print_version_details(FILE *stream);
// The --help usage text with PROGRAM in its "%s" fields.
void print_usage(FILE *stream, const char *program, bool verbose);
