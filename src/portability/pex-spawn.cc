// The posix_spawn back end of the process pipelines.
#include "portability/pex.h"

#include "portability/running-children.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Every descriptor made here is close-on-exec, so that no child inherits
// another stage's pipe ends or files; a child gets its standard streams
// through the dup2 actions, which clear the flag on the copy.
//
// When this process started with a standard descriptor closed, a new
// descriptor can take that number. It would then look as if it were
// already in place for the child and be skipped by the dup2 actions, and
// close-on-exec would leave the child without it; so every descriptor is
// moved above the standard ones.
int above_standard(int descriptor) {
  if (descriptor < 0 || descriptor > STDERR_FILENO)
    return descriptor;
  int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int saved = errno;
  close(descriptor);
  errno = saved;
  return moved;
}

int spawn_open_read(pex_pipeline *, const char *name, int) {
  return above_standard(open(name, O_RDONLY | O_CLOEXEC));
}

int spawn_open_write(pex_pipeline *, const char *name, int, int append) {
  return above_standard(
      open(name, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666));
}

int spawn_close(pex_pipeline *, int descriptor) {
  return close(descriptor);
}

int spawn_pipe(pex_pipeline *, int *descriptors, int) {
  if (pipe2(descriptors, O_CLOEXEC) < 0)
    return -1;
  for (int i = 0; i < 2; ++i) {
    descriptors[i] = above_standard(descriptors[i]);
    if (descriptors[i] < 0) {
      int saved = errno;
      close(descriptors[1 - i]);
      errno = saved;
      return -1;
    }
  }
  return 0;
}

FILE *spawn_fdopen_read(pex_pipeline *, int descriptor, int) {
  return fdopen(descriptor, "r");
}

FILE *spawn_fdopen_write(pex_pipeline *, int descriptor, int) {
  if (fcntl(descriptor, F_SETFD, FD_CLOEXEC) < 0)
    return nullptr;
  return fdopen(descriptor, "w");
}

void spawn_cleanup(pex_pipeline *) {}

// Builds the file actions that give the child its standard streams.
int set_up_actions(posix_spawn_file_actions_t *actions, int flags, int in, int out, int errdes,
                   int toclose, const char **errmsg) {
  struct redirect {
    int from, to;
  } redirects[] = {{in, STDIN_FILENO}, {out, STDOUT_FILENO}, {errdes, STDERR_FILENO}};
  for (const redirect &r : redirects) {
    if (r.from == r.to)
      continue;
    if (int result = posix_spawn_file_actions_adddup2(actions, r.from, r.to)) {
      *errmsg = "posix_spawn_file_actions_adddup2";
      return result;
    }
    if (int result = posix_spawn_file_actions_addclose(actions, r.from)) {
      *errmsg = "posix_spawn_file_actions_addclose";
      return result;
    }
  }
  if (toclose >= 0) {
    if (int result = posix_spawn_file_actions_addclose(actions, toclose)) {
      *errmsg = "posix_spawn_file_actions_addclose";
      return result;
    }
  }
  if (flags & PEX_STDERR_TO_OUTPUT) {
    if (int result = posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO)) {
      *errmsg = "posix_spawn_file_actions_adddup2";
      return result;
    }
  }
  return 0;
}

pid_t spawn_exec_child(pex_pipeline *pex, int flags, const char *executable, char *const *argv,
                       char *const *env, int in, int out, int errdes, int toclose,
                       const char **errmsg, int *err) {
  *err = 0;
  posix_spawnattr_t attributes;
  if (int result = posix_spawnattr_init(&attributes)) {
    *errmsg = "posix_spawnattr_init";
    *err = result;
    return -1;
  }
  posix_spawn_file_actions_t actions;
  if (int result = posix_spawn_file_actions_init(&actions)) {
    posix_spawnattr_destroy(&attributes);
    *errmsg = "posix_spawn_file_actions_init";
    *err = result;
    return -1;
  }

  pid_t pid = -1;
  int result = set_up_actions(&actions, flags, in, out, errdes, toclose, errmsg);
  // From the start of the child until it is on the record, a signal must
  // wait: its handler could not pass it on to a child it does not know.
  // The child gets the mask that was in force before.
  asynchronous_signals_held held;
  if (!result) {
    result = posix_spawnattr_setsigmask(&attributes, &held.previous());
    if (!result)
      result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    if (result)
      *errmsg = "posix_spawnattr_setsigmask";
  }
  if (!result) {
    char *const *environment = env ? env : environ;
    if (flags & PEX_PATH_LOOKUP) {
      result = posix_spawnp(&pid, executable, &actions, &attributes, argv, environment);
      *errmsg = "posix_spawnp";
    } else {
      result = posix_spawn(&pid, executable, &actions, &attributes, argv, environment);
      *errmsg = "posix_spawn";
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result) {
    *err = result;
    return -1;
  }
  *errmsg = nullptr;

  // The child exists: record it before anything else can fail, then give up
  // the parent's copies of its descriptors (all of them, whatever fails).
  note_running_child(pid);
  pex_record_child(pex, pid);
  int standard[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  int own[] = {in, out, errdes};
  for (int i = 0; i < 3; ++i) {
    if (own[i] == standard[i])
      continue;
    if (pex->funcs->close(pex, own[i]) < 0 && !*errmsg) {
      *errmsg = "close";
      *err = errno;
    }
  }
  return *errmsg ? -1 : pid;
}

// Retries a wait that a signal interrupted, so that the child is still
// reaped.
int spawn_wait(pex_pipeline *, pid_t pid, int *status, pex_time *time, int kill_first,
               const char **errmsg, int *err) {
  if (kill_first)
    kill(pid, SIGTERM);
  // The child comes off the record once it has ended but while it is still
  // there to reap, so that a handler never signals a number that has
  // passed to another process.
  siginfo_t ended;
  while (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  forget_running_child(pid);
  pid_t result;
  if (time) {
    struct rusage usage;
    do
      result = wait4(pid, status, 0, &usage);
    while (result < 0 && errno == EINTR);
    if (result >= 0) {
      time->user_seconds = usage.ru_utime.tv_sec;
      time->user_microseconds = usage.ru_utime.tv_usec;
      time->system_seconds = usage.ru_stime.tv_sec;
      time->system_microseconds = usage.ru_stime.tv_usec;
    }
  } else {
    do
      result = waitpid(pid, status, 0);
    while (result < 0 && errno == EINTR);
  }
  if (result < 0) {
    *errmsg = "wait";
    *err = errno;
    return -1;
  }
  return 0;
}

} // namespace

const pex_operations pex_spawn_operations = {
    spawn_open_read, spawn_open_write,  spawn_exec_child,   spawn_close,   spawn_wait,
    spawn_pipe,      spawn_fdopen_read, spawn_fdopen_write, spawn_cleanup,
};
