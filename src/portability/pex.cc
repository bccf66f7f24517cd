#include "portability/pex.h"

#include "portability/alloc-or-die.h"
#include "portability/join-strings.h"
#include "portability/temp-files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

pex_pipeline *pex_create_with_operations(int flags, const char *program_name, const char *temp_base,
                                         const pex_operations *funcs) {
  auto *pex = static_cast<pex_pipeline *>(calloc_or_die(1, sizeof(pex_pipeline)));
  pex->flags = flags;
  pex->program_name = program_name;
  pex->temp_base = temp_base;
  pex->next_input = STDIN_FILENO;
  pex->stderr_pipe = -1;
  pex->funcs = funcs;
  return pex;
}

pex_pipeline *pex_create(int flags, const char *program_name, const char *temp_base) {
  return pex_create_with_operations(flags, program_name, temp_base, &pex_spawn_operations);
}

void pex_record_child(pex_pipeline *pex, pid_t pid) {
  pex->children =
      static_cast<pid_t *>(realloc_or_die(pex->children, (pex->count + 1) * sizeof(pid_t)));
  pex->children[pex->count++] = pid;
}

namespace {

void add_to_removal_list(pex_pipeline *pex, char *name) {
  pex->remove =
      static_cast<char **>(realloc_or_die(pex->remove, (pex->remove_count + 1) * sizeof(char *)));
  pex->remove[pex->remove_count++] = name;
}

// Makes `name` the file the next stage reads. Unless temporaries are kept it
// joins the removal list, which then owns the string (a copy of a caller's
// string); otherwise the pipeline owns the string when it made it.
void set_next_input_name(pex_pipeline *pex, char *name, bool made_here) {
  if (pex->flags & PEX_KEEP_TEMPORARIES) {
    pex->next_input_name_owned = made_here;
  } else {
    if (!made_here)
      name = strdup_or_die(name);
    add_to_removal_list(pex, name);
    pex->next_input_name_owned = 0;
  }
  pex->next_input_name = name;
}

void clear_next_input_name(pex_pipeline *pex) {
  if (pex->next_input_name_owned)
    std::free(pex->next_input_name);
  pex->next_input_name = nullptr;
  pex->next_input_name_owned = 0;
}

// A unique file named after the temporary base, created empty; null when
// mkstemps fails.
char *temp_file_from_base(const char *base) {
  size_t length = std::strlen(base);
  char *name = length >= 6 && std::strcmp(base + length - 6, "XXXXXX") == 0
                   ? strdup_or_die(base)
                   : join_strings(base, "XXXXXX", nullptr);
  int descriptor = mkstemps(name, 0);
  if (descriptor < 0) {
    std::free(name);
    return nullptr;
  }
  close(descriptor);
  return name;
}

// How a stage's temporary file is named: from the base alone, from the
// base and a suffix, or in the temporary directory.
struct temp_request {
  const char *base;   // may be null
  const char *suffix; // may be null
};

// The named file, created (a joined name that cannot be created is left to
// the caller's open, which reports why).
char *make_stage_temp(const void *context) {
  const auto *request = static_cast<const temp_request *>(context);
  if (!request->base)
    return create_temp_file(request->suffix);
  if (!request->suffix)
    return temp_file_from_base(request->base);
  char *name = join_strings(request->base, request->suffix, nullptr);
  int descriptor = open(name, O_WRONLY | O_CREAT, 0666);
  if (descriptor >= 0)
    close(descriptor);
  return name;
}

// The file a stage writes for its successor (or the input file's name).
// `made_here` tells whether the result is a new heap string.  A file the
// pipeline removes afterwards is the program's temporary file from the
// moment it exists (see temp-files.h).
char *pex_stage_temp_name(pex_pipeline *pex, int flags, const char *name, bool &made_here) {
  made_here = !name || (flags & PEX_NAME_IS_SUFFIX);
  if (!made_here)
    return const_cast<char *>(name);
  temp_request request{pex->temp_base, name};
  if (pex->flags & PEX_KEEP_TEMPORARIES)
    return make_stage_temp(&request);
  return make_owned_temp_file(make_stage_temp, &request);
}

// Waits for every started stage not yet waited for, storing statuses (and
// times); 1 when every wait succeeded, else 0 with the last failure.
int pex_wait_for_stages(pex_pipeline *pex, const char **errmsg, int *err) {
  if (pex->number_waited == pex->count)
    return 1;
  pex->status = static_cast<int *>(realloc_or_die(pex->status, pex->count * sizeof(int)));
  if (pex->flags & PEX_TIME_STAGES)
    pex->time = static_cast<pex_time *>(realloc_or_die(pex->time, pex->count * sizeof(pex_time)));
  int result = 1;
  for (int i = pex->number_waited; i < pex->count; ++i) {
    pex->status[i] = 0;
    pex_time *time = nullptr;
    if (pex->flags & PEX_TIME_STAGES) {
      time = &pex->time[i];
      *time = pex_time{};
    }
    if (pex->funcs->wait(pex, pex->children[i], &pex->status[i], time, 0, errmsg, err) < 0)
      result = 0;
  }
  pex->number_waited = pex->count;
  return result;
}

// pex_wait_for_stages for callers that report failure through errno.
bool gather_statuses(pex_pipeline *pex) {
  const char *errmsg;
  int err;
  if (pex_wait_for_stages(pex, &errmsg, &err))
    return true;
  errno = err;
  return false;
}

// The descriptors of one stage being added; those still held when adding
// fails are closed.
struct stage_descriptors {
  int in = -1, out = -1, errdes = -1;
};

// Input: the previous stage's temporary file (once every earlier stage has
// ended), or the pipeline's next input descriptor.
const char *open_stage_input(pex_pipeline *pex, int flags, stage_descriptors &d, int *err) {
  if (!pex->next_input_name) {
    d.in = pex->next_input;
    return d.in < 0 ? "pipeline already complete" : nullptr;
  }
  const char *errmsg;
  if (!pex_wait_for_stages(pex, &errmsg, err))
    return errmsg;
  d.in = pex->funcs->open_read(pex, pex->next_input_name, flags & PEX_INPUT_BINARY);
  if (d.in < 0) {
    *err = errno;
    return "open temporary file";
  }
  clear_next_input_name(pex);
  return nullptr;
}

const char *open_stage_output(pex_pipeline *pex, int flags, const char *output_name,
                              stage_descriptors &d, int *err) {
  const pex_operations *funcs = pex->funcs;
  if (flags & PEX_FINAL_STAGE) {
    pex->next_input = -1;
    if (!output_name) {
      d.out = STDOUT_FILENO;
      return nullptr;
    }
    char *joined = (flags & PEX_NAME_IS_SUFFIX)
                       ? join_strings(pex->temp_base ? pex->temp_base : "", output_name, nullptr)
                       : nullptr;
    d.out = funcs->open_write(pex, joined ? joined : output_name, flags & PEX_OUTPUT_BINARY,
                              flags & PEX_OUTPUT_APPEND);
    int saved = errno;
    std::free(joined);
    if (d.out < 0) {
      *err = saved;
      return "open temporary output file";
    }
    return nullptr;
  }
  if (pex->flags & PEX_PIPED) {
    int descriptors[2];
    if (funcs->pipe(pex, descriptors, flags & PEX_OUTPUT_BINARY) < 0) {
      *err = errno;
      // The input closed on failure is the pipeline's next input: forget it
      // here so that nothing closes it twice.
      pex->next_input = -1;
      return "pipe";
    }
    d.out = descriptors[1];
    pex->next_input = descriptors[0];
    return nullptr;
  }
  bool made_here;
  char *name = pex_stage_temp_name(pex, flags, output_name, made_here);
  if (!name)
    return "could not create temporary file";
  set_next_input_name(pex, name, made_here);
  d.out = funcs->open_write(pex, name, flags & PEX_OUTPUT_BINARY, flags & PEX_OUTPUT_APPEND);
  if (d.out < 0) {
    *err = errno;
    return "open temporary output file";
  }
  return nullptr;
}

const char *open_stage_error(pex_pipeline *pex, int flags, const char *error_name,
                             stage_descriptors &d, int *err) {
  if (error_name && (flags & PEX_STDERR_TO_PIPE))
    return "both ERRNAME and PEX_STDERR_TO_PIPE specified.";
  if (pex->stderr_pipe != -1)
    return "PEX_STDERR_TO_PIPE used in the middle of pipeline";
  if (error_name) {
    d.errdes =
        pex->funcs->open_write(pex, error_name, flags & PEX_ERROR_BINARY, flags & PEX_ERROR_APPEND);
    if (d.errdes < 0) {
      *err = errno;
      return "open error file";
    }
  } else if (flags & PEX_STDERR_TO_PIPE) {
    int descriptors[2];
    if (pex->funcs->pipe(pex, descriptors, flags & PEX_ERROR_BINARY) < 0) {
      *err = errno;
      return "pipe";
    }
    d.errdes = descriptors[1];
    pex->stderr_pipe = descriptors[0];
  } else {
    d.errdes = STDERR_FILENO;
  }
  return nullptr;
}

} // namespace

const char *pex_add_stage_with_environment(pex_pipeline *pex, int flags, const char *executable,
                                           char *const *argv, char *const *env,
                                           const char *output_name, const char *error_name,
                                           int *err) {
  if (pex->input_file) {
    FILE *input = pex->input_file;
    pex->input_file = nullptr;
    if (std::fclose(input) != 0) {
      *err = errno;
      return "closing pipeline input file";
    }
  }

  *err = 0;
  stage_descriptors d;
  const char *errmsg = open_stage_input(pex, flags, d, err);
  if (!errmsg)
    errmsg = open_stage_output(pex, flags, output_name, d, err);
  if (!errmsg)
    errmsg = open_stage_error(pex, flags, error_name, d, err);
  if (!errmsg) {
    // The writing child must not keep the read end of its own output pipe.
    int toclose = (pex->flags & PEX_PIPED) ? pex->next_input : -1;
    int started = pex->count;
    if (pex->funcs->exec_child(pex, flags, executable, argv, env, d.in, d.out, d.errdes, toclose,
                               &errmsg, err) >= 0)
      return nullptr;
    // A child that was started has taken its descriptors over.
    if (pex->count != started)
      return errmsg;
  }
  if (d.in > STDIN_FILENO)
    pex->funcs->close(pex, d.in);
  if (d.out >= 0 && d.out != STDOUT_FILENO)
    pex->funcs->close(pex, d.out);
  if (d.errdes >= 0 && d.errdes != STDERR_FILENO)
    pex->funcs->close(pex, d.errdes);
  return errmsg;
}

const char *pex_add_stage(pex_pipeline *pex, int flags, const char *executable, char *const *argv,
                          const char *output_name, const char *error_name, int *err) {
  return pex_add_stage_with_environment(pex, flags, executable, argv, nullptr, output_name,
                                        error_name, err);
}

FILE *pex_open_input_file(pex_pipeline *pex, int flags, const char *name) {
  if (pex->count > 0 || pex->next_input > STDIN_FILENO || pex->next_input_name) {
    errno = EINVAL;
    return nullptr;
  }
  bool made_here;
  char *chosen = pex_stage_temp_name(pex, flags, name, made_here);
  if (!chosen)
    return nullptr;
  FILE *stream = std::fopen(chosen, (flags & PEX_OUTPUT_BINARY) ? "wb" : "w");
  if (!stream) {
    int saved = errno;
    if (made_here)
      std::free(chosen);
    errno = saved;
    return nullptr;
  }
  set_next_input_name(pex, chosen, made_here);
  pex->input_file = stream;
  return stream;
}

FILE *pex_open_input_pipe(pex_pipeline *pex, int binary) {
  if (pex->count > 0 || !(pex->flags & PEX_PIPED) || pex->next_input > STDIN_FILENO ||
      pex->next_input_name) {
    errno = EINVAL;
    return nullptr;
  }
  int descriptors[2];
  if (pex->funcs->pipe(pex, descriptors, binary) < 0)
    return nullptr;
  FILE *stream = pex->funcs->fdopen_write(pex, descriptors[1], binary);
  if (!stream) {
    int saved = errno;
    pex->funcs->close(pex, descriptors[0]);
    pex->funcs->close(pex, descriptors[1]);
    errno = saved;
    return nullptr;
  }
  pex->next_input = descriptors[0];
  return stream;
}

FILE *pex_open_output(pex_pipeline *pex, int binary) {
  if (pex->next_input_name) {
    if (!gather_statuses(pex))
      return nullptr;
    // Close-on-exec: later pipelines must not inherit the stream.
    pex->read_output = std::fopen(pex->next_input_name, binary ? "rbe" : "re");
    clear_next_input_name(pex);
    pex->next_input = -1;
    return pex->read_output;
  }
  if (pex->next_input > STDIN_FILENO) {
    pex->read_output = pex->funcs->fdopen_read(pex, pex->next_input, binary);
    pex->next_input = -1;
    return pex->read_output;
  }
  return nullptr;
}

FILE *pex_open_error_output(pex_pipeline *pex, int binary) {
  if (pex->stderr_pipe <= STDIN_FILENO)
    return nullptr;
  pex->read_err = pex->funcs->fdopen_read(pex, pex->stderr_pipe, binary);
  pex->stderr_pipe = -1;
  return pex->read_err;
}

int pex_get_status(pex_pipeline *pex, int count, int *statuses) {
  if (!gather_statuses(pex))
    return 0;
  for (int i = 0; i < count; ++i)
    statuses[i] = i < pex->count ? pex->status[i] : 0;
  return 1;
}

int pex_stage_times(pex_pipeline *pex, int count, pex_time *times) {
  if (!(pex->flags & PEX_TIME_STAGES))
    return 0;
  if (!gather_statuses(pex))
    return 0;
  for (int i = 0; i < count; ++i)
    times[i] = i < pex->count ? pex->time[i] : pex_time{};
  return 1;
}

void pex_destroy(pex_pipeline *pex) {
  const pex_operations *funcs = pex->funcs;
  if (pex->next_input > STDIN_FILENO)
    funcs->close(pex, pex->next_input);
  if (pex->stderr_pipe > STDIN_FILENO)
    funcs->close(pex, pex->stderr_pipe);
  // An input file no stage took is closed here rather than leaked.
  for (FILE *stream : {pex->input_file, pex->read_output, pex->read_err})
    if (stream)
      std::fclose(stream);

  // Every stage not yet waited for, including those started after an
  // earlier gathering, is ended and reaped.
  for (int i = pex->number_waited; i < pex->count; ++i) {
    int status;
    const char *errmsg;
    int err;
    funcs->wait(pex, pex->children[i], &status, nullptr, 1, &errmsg, &err);
  }

  clear_next_input_name(pex);
  std::free(pex->children);
  std::free(pex->status);
  std::free(pex->time);
  for (int i = 0; i < pex->remove_count; ++i) {
    remove_owned_temp_file(pex->remove[i]);
    std::free(pex->remove[i]);
  }
  std::free(pex->remove);
  if (funcs->cleanup)
    funcs->cleanup(pex);
  std::free(pex);
}

const char *pex_run_one_program(int flags, const char *executable, char *const *argv,
                                const char *program_name, const char *output_name,
                                const char *error_name, int *status, int *err) {
  pex_pipeline *pex = pex_create(0, program_name, nullptr);
  const char *errmsg = pex_add_stage(pex, flags, executable, argv, output_name, error_name, err);
  if (!errmsg && !pex_get_status(pex, 1, status)) {
    *err = 0;
    errmsg = "pex_get_status failed";
  }
  pex_destroy(pex);
  return errmsg;
}
