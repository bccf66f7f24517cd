#include "portability/running-children.h"

#include "portability/alloc-or-die.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <ctime>
#include <sys/wait.h>

namespace {

// One slot per child that may run at once: a slot whose child was reaped
// is taken again by the next child, and no slot is ever freed, so a
// handler walking the list never meets freed memory and the list is as
// long as the widest pipeline.
struct child_slot {
  std::atomic<pid_t> pid;
  child_slot *next;
};

std::atomic<child_slot *> first_slot;

static_assert(std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<child_slot *>::is_always_lock_free,
              "a signal handler reads the record");

} // namespace

void note_running_child(pid_t pid) {
  for (child_slot *slot = first_slot.load(); slot; slot = slot->next) {
    pid_t empty = 0;
    if (slot->pid.compare_exchange_strong(empty, pid))
      return;
  }
  auto *slot = static_cast<child_slot *>(malloc_or_die(sizeof(child_slot)));
  new (slot) child_slot{{pid}, first_slot.load()};
  first_slot.store(slot);
}

void forget_running_child(pid_t pid) {
  for (child_slot *slot = first_slot.load(); slot; slot = slot->next) {
    pid_t expected = pid;
    if (slot->pid.compare_exchange_strong(expected, 0))
      return;
  }
}

namespace {

// Reaps every recorded child that has ended (waiting for it when WAIT);
// true when none is left running.
bool reap_recorded_children(bool wait) {
  bool all_ended = true;
  for (child_slot *slot = first_slot.load(); slot; slot = slot->next) {
    pid_t pid = slot->pid.load();
    if (pid <= 0)
      continue;
    int status;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // A child that is no longer ours (reaped elsewhere) has ended too.
    if (reaped == pid || reaped < 0)
      slot->pid.store(0);
    else
      all_ended = false;
  }
  return all_ended;
}

} // namespace

void end_running_children(int signal_number) {
  for (child_slot *slot = first_slot.load(); slot; slot = slot->next)
    if (pid_t pid = slot->pid.load(); pid > 0)
      kill(pid, signal_number);
  // A child may ignore the signal, block it or be stopped: it gets about a
  // second to end by itself, then is ended for good, so that the program
  // never waits on it without bound.
  constexpr int polls = 100;
  const timespec poll_interval = {0, 10 * 1000 * 1000};
  for (int poll = 0; poll < polls && !reap_recorded_children(false); poll++)
    nanosleep(&poll_interval, nullptr);
  for (child_slot *slot = first_slot.load(); slot; slot = slot->next)
    if (pid_t pid = slot->pid.load(); pid > 0) {
      kill(pid, SIGCONT);
      kill(pid, SIGKILL);
    }
  reap_recorded_children(true);
}

asynchronous_signals_held::asynchronous_signals_held() {
  sigset_t held;
  sigfillset(&held);
  // A fault raised while held would end the process without its handler.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
    sigdelset(&held, fault);
  sigprocmask(SIG_BLOCK, &held, &m_previous);
}

asynchronous_signals_held::~asynchronous_signals_held() {
  sigprocmask(SIG_SETMASK, &m_previous, nullptr);
}
