// A FIFO with a writer, which counts every open of it for reading however
// briefly it lasted. The writer waits for the first reader, gives it TEXT
// and ends the stream; any later reader gets "rescued\n" and its end, so
// that a program that should not have opened the FIFO again does not wait
// for ever. Nothing here reads a clock.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>

class fifo_feeder {
public:
  // Makes the FIFO at PATH and starts the writer. With MTIME other than
  // 0, the FIFO's modification time is set to it, also after TEXT is
  // written (which sets it to the time of writing).
  fifo_feeder(const std::string &path, const std::string &text, time_t mtime = 0) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    if (mtime != 0)
      EXPECT_TRUE(set_mtime(path, mtime));
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(m_watch, 0);
    // Identical events in a row are merged: the opens between closes keep
    // those of readers one after the other apart.
    EXPECT_GE(inotify_add_watch(m_watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE),
              0);
    m_pid = fork();
    if (m_pid == 0) {
      signal(SIGPIPE, SIG_IGN);
      const int first = open(path.c_str(), O_WRONLY);
      if (first < 0)
        _exit(1);
      (void)!write(first, text.data(), text.size());
      if (mtime != 0)
        set_mtime(path, mtime);
      // The end comes once the reader has taken everything, and later
      // readers are waited for once the first has gone.
      taken_or_gone(first);
      close(first);
      for (int again; (again = open(path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; usleep(1000))
        close(again);
      for (;;) {
        const int later = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (later >= 0) {
          (void)!write(later, "rescued\n", 8);
          taken_or_gone(later);
          close(later);
        }
        usleep(1000);
      }
    }
    EXPECT_GT(m_pid, 0);
  }
  ~fifo_feeder() { stop(); }
  fifo_feeder(const fifo_feeder &) = delete;
  fifo_feeder &operator=(const fifo_feeder &) = delete;

  // How many times the FIFO was opened for reading and closed again, by
  // readers that did not overlap; the writer is ended first.
  int reads() {
    stop();
    return m_reads;
  }

  // Sets the access and modification times of PATH to MTIME.
  static bool set_mtime(const std::string &path, time_t mtime) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  }

private:
  // Waits until what was written to the FIFO's write end DESCRIPTOR was
  // read, or its reader went away.
  static void taken_or_gone(int descriptor) {
    for (;;) {
      pollfd end = {descriptor, 0, 0};
      int pending = 0;
      if ((poll(&end, 1, 0) > 0 && (end.revents & POLLERR)) ||
          (ioctl(descriptor, FIONREAD, &pending) == 0 && pending == 0))
        return;
      usleep(1000);
    }
  }

  void stop() {
    if (m_pid <= 0)
      return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(m_watch, events, sizeof events)) > 0;)
      for (char *at = events; at < events + got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(at);
        m_reads += (event->mask & IN_CLOSE_NOWRITE) != 0;
        at += sizeof(inotify_event) + event->len;
      }
    close(m_watch);
  }

  pid_t m_pid = -1;
  int m_watch = -1;
  int m_reads = 0;
};
