#include "wox-temp-files.h"

#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "portability/fatal-signals.h"
#include "portability/file-names.h"
#include "portability/running-children.h"
#include "portability/temp-files.h"
#include "wox.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct temp_file_node {
  char *name;
  temp_file_node *next;
};

// Both lists are only read by the signal handler, so a node is linked in
// only once it is complete.
temp_file_node *volatile always_delete_list;
temp_file_node *volatile failure_delete_list;

void push_unless_present(temp_file_node *volatile *list, const char *name) {
  for (temp_file_node *node = *list; node; node = node->next)
    if (file_names_equal_p(node->name, name))
      return;
  temp_file_node *node = static_cast<temp_file_node *>(malloc_or_die(sizeof(temp_file_node)));
  node->name = strdup_or_die(name);
  node->next = *list;
  *list = node;
}

void free_list(temp_file_node *volatile *list) {
  temp_file_node *node = *list;
  *list = nullptr;
  while (node) {
    temp_file_node *next = node->next;
    std::free(node->name);
    std::free(node);
    node = next;
  }
}

// The fatal signals are held off while a list changes, so that the
// handler never meets a list midway through a change.
using fatal_signals_held = asynchronous_signals_held;

void forget_in(temp_file_node *volatile *list, const char *name) {
  for (temp_file_node *volatile *link = list; *link; link = &(*link)->next) {
    temp_file_node *node = *link;
    if (file_names_equal_p(node->name, name)) {
      *link = node->next;
      std::free(node->name);
      std::free(node);
      return;
    }
  }
}

// The owner of the temporary files that the libraries make: the signals
// are held off between the making and the registering, as in
// create_registered_temp_file.
std::optional<fatal_signals_held> library_temp_file_hold;

const temp_file_owner library_temp_file_owner = {
    [] { library_temp_file_hold.emplace(); },
    [](const char *name) {
      if (name)
        register_temp_file(name, true, false);
      library_temp_file_hold.reset();
    },
    [](const char *name) { forget_temp_file(name); },
};

// What a signal handler may do: stat and unlink, nothing that allocates
// or reports, since the signal may have landed inside malloc.
void unlink_if_regular_quietly(const char *name) {
  struct stat st;
  if (stat(name, &st) == 0 && S_ISREG(st.st_mode))
    unlink(name);
}

} // namespace

void register_temp_file(const char *name, bool always_delete, bool delete_on_failure) {
  if (always_delete)
    push_unless_present(&always_delete_list, name);
  if (delete_on_failure)
    push_unless_present(&failure_delete_list, name);
}

char *create_registered_temp_file(const char *suffix, bool delete_on_failure) {
  fatal_signals_held held;
  char *name = create_temp_file(suffix);
  register_temp_file(name, true, delete_on_failure);
  return name;
}

void forget_temp_file(const char *name) {
  fatal_signals_held held;
  forget_in(&always_delete_list, name);
  forget_in(&failure_delete_list, name);
}

void own_library_temp_files() {
  set_temp_file_owner(&library_temp_file_owner);
}

void delete_if_regular_file(const char *name) {
  struct stat st;
  if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && unlink(name) < 0 && verbose_flag)
    error("%s: %m", name);
}

void delete_failure_queue() {
  for (temp_file_node *node = failure_delete_list; node; node = node->next)
    delete_if_regular_file(node->name);
}

void clear_failure_queue() {
  free_list(&failure_delete_list);
}

void remove_temp_files() {
  for (temp_file_node *node = always_delete_list; node; node = node->next)
    delete_if_regular_file(node->name);
  free_list(&always_delete_list);
}

void on_fatal_signal(int signal_number) {
  signal(signal_number, SIG_DFL);
  // A signal sent to the driver alone would leave its children running,
  // to write into names removed below; they end first, with the same
  // signal, and are reaped before anything is removed.
  end_running_children(signal_number);
  // An output being written in place holds part of its text: it is left
  // empty, as it was before its text was written.
  empty_file_written_in_place();
  for (temp_file_node *node = failure_delete_list; node; node = node->next)
    unlink_if_regular_quietly(node->name);
  for (temp_file_node *node = always_delete_list; node; node = node->next)
    unlink_if_regular_quietly(node->name);
  // The nodes are left allocated: the process ends with the signal.
  always_delete_list = nullptr;
  kill(getpid(), signal_number);
}

void install_fatal_signal_handlers() {
  install_fatal_signal_handler(on_fatal_signal);
}
