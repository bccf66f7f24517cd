// The children this process started and has not reaped yet, kept where a
// fatal-signal handler can read them: a program that dies of a signal sent
// to it alone passes the signal on first, so that no child runs on after
// it to write into names it has just removed.
#pragma once

#include <csignal>
#include <sys/types.h>

// Records PID as running.  The caller holds the asynchronous signals off
// from the start of the child until this returns.
void note_running_child(pid_t pid);
// Takes PID off the record.  Called once PID has ended but before it is
// reaped, so that its number cannot pass to another process while it is
// still on the record.
void forget_running_child(pid_t pid);
// Sends SIGNAL_NUMBER to every recorded child and reaps each.  A child
// still running about a second later (one that ignores or blocks the
// signal, or is stopped) is continued and killed.  Uses only kill, waitpid
// and nanosleep, so a signal handler may call it.
void end_running_children(int signal_number);

// Holds off the signals that arrive from outside (not the faults a program
// raises by itself) for the life of the object, and gives back the mask
// that was in force before.
class asynchronous_signals_held {
public:
  asynchronous_signals_held();
  ~asynchronous_signals_held();
  asynchronous_signals_held(const asynchronous_signals_held &) = delete;
  asynchronous_signals_held &operator=(const asynchronous_signals_held &) = delete;
  const sigset_t &previous() const { return m_previous; }

private:
  sigset_t m_previous;
};
