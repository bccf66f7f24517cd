// Process pipelines: one or more programs run as child processes, each
// stage's standard output feeding the next stage's standard input through a
// pipe or a temporary file, with their wait statuses (and CPU times) gathered
// afterwards.
//
// Operations that can fail return a static error text (null on success) and
// store an error number through an out-parameter (0 when no system error
// applies); the caller prints the text, and the system's text for the number
// when it is not zero.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Stage flags (pex_add_stage).
constexpr int PEX_FINAL_STAGE = 0x1;      // output to the output name or standard output
constexpr int PEX_PATH_LOOKUP = 0x2;      // look the executable up along PATH
constexpr int PEX_NAME_IS_SUFFIX = 0x4;   // the output name is a suffix to the temporary base
constexpr int PEX_STDERR_TO_OUTPUT = 0x8; // standard error joins standard output
constexpr int PEX_INPUT_BINARY = 0x10;    // binary input (no effect on this host)
constexpr int PEX_OUTPUT_BINARY = 0x20;   // binary output (no effect on this host)
constexpr int PEX_STDERR_TO_PIPE = 0x40; // standard error into a pipe read by pex_open_error_output
constexpr int PEX_ERROR_BINARY = 0x80;   // binary error output (no effect on this host)
constexpr int PEX_OUTPUT_APPEND = 0x100; // append to the output file
constexpr int PEX_ERROR_APPEND = 0x200;  // append to the error file

// Pipeline flags (pex_create).
constexpr int PEX_TIME_STAGES = 0x1;      // record each child's user and system CPU time
constexpr int PEX_PIPED = 0x2;            // join stages with pipes rather than temporary files
constexpr int PEX_KEEP_TEMPORARIES = 0x4; // leave the temporary files between stages in place

// CPU time of one stage.
struct pex_time {
  int64_t user_seconds;
  int64_t user_microseconds;
  int64_t system_seconds;
  int64_t system_microseconds;
};

struct pex_operations;

struct pex_pipeline {
  int flags;
  const char *program_name; // borrowed
  const char *temp_base;    // borrowed, may be null
  // Descriptor the next stage reads: 0 at first, the read end of the last
  // stage's pipe later, -1 once the final stage is added or its output taken.
  int next_input;
  // Temporary file the next stage reads, and whether the pipeline owns it.
  char *next_input_name;
  int next_input_name_owned;
  int stderr_pipe; // read end of the standard-error pipe, or -1
  int count;       // started stages
  pid_t *children;
  int *status; // null until statuses are first gathered
  pex_time *time;
  int number_waited;
  FILE *input_file;  // from pex_open_input_file
  FILE *read_output; // from pex_open_output
  FILE *read_err;    // from pex_open_error_output
  int remove_count;  // temporary files removed at destruction
  char **remove;
  const pex_operations *funcs;
  void *sysdep;
};

// The back end that creates processes. exec_child must record the child's
// process identifier with pex_record_child as soon as the child exists, so
// that a later failure still leaves the child to be reaped.
struct pex_operations {
  int (*open_read)(pex_pipeline *pex, const char *name, int binary);
  int (*open_write)(pex_pipeline *pex, const char *name, int binary, int append);
  pid_t (*exec_child)(pex_pipeline *pex, int flags, const char *executable, char *const *argv,
                      char *const *env, int in, int out, int errdes, int toclose,
                      const char **errmsg, int *err);
  int (*close)(pex_pipeline *pex, int descriptor);
  int (*wait)(pex_pipeline *pex, pid_t pid, int *status, pex_time *time, int kill_first,
              const char **errmsg, int *err);
  int (*pipe)(pex_pipeline *pex, int *descriptors, int binary);
  FILE *(*fdopen_read)(pex_pipeline *pex, int descriptor, int binary);
  FILE *(*fdopen_write)(pex_pipeline *pex, int descriptor, int binary);
  void (*cleanup)(pex_pipeline *pex);
};

// The posix_spawn back end.
extern const pex_operations pex_spawn_operations;

pex_pipeline *pex_create(int flags, const char *program_name, const char *temp_base);
pex_pipeline *pex_create_with_operations(int flags, const char *program_name, const char *temp_base,
                                         const pex_operations *funcs);

// Starts one stage at once. A null environment means the process's own.
const char *pex_add_stage_with_environment(pex_pipeline *pex, int flags, const char *executable,
                                           char *const *argv, char *const *env,
                                           const char *output_name, const char *error_name,
                                           int *err);
const char *pex_add_stage(pex_pipeline *pex, int flags, const char *executable, char *const *argv,
                          const char *output_name, const char *error_name, int *err);

// Before the first stage: a stream the caller writes the first stage's input
// into (a temporary file, or a pipe in piped mode). Null with errno set on
// failure. The next stage added closes the stream; the file is removed with
// the pipeline's other temporaries unless they are kept.
FILE *pex_open_input_file(pex_pipeline *pex, int flags, const char *name);
FILE *pex_open_input_pipe(pex_pipeline *pex, int binary);

// After the last stage (added without PEX_FINAL_STAGE): a stream reading its
// output, or null. The pipeline closes it when destroyed.
FILE *pex_open_output(pex_pipeline *pex, int binary);
// A stream reading the standard-error pipe, or null; closed by pex_destroy.
FILE *pex_open_error_output(pex_pipeline *pex, int binary);

// Waits for the stages not yet waited for and copies `count` statuses
// (entries past the stage count are 0). 1, or 0 with errno set.
int pex_get_status(pex_pipeline *pex, int count, int *statuses);
// The same for CPU times; 0 when the pipeline does not record them.
int pex_stage_times(pex_pipeline *pex, int count, pex_time *times);

// Ends every stage not yet waited for (SIGTERM, then reaped), closes what
// the pipeline holds, removes its temporary files and frees it.
void pex_destroy(pex_pipeline *pex);

// Runs one program to completion and stores its wait status.
const char *pex_run_one_program(int flags, const char *executable, char *const *argv,
                                const char *program_name, const char *output_name,
                                const char *error_name, int *status, int *err);

// For back ends: appends a started child to the pipeline.
void pex_record_child(pex_pipeline *pex, pid_t pid);
