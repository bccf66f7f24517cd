// The socket sink: each diagnostic group's result goes to a listener on a
// Unix-domain socket as a JSON-RPC notification.
#include "diagnostic-core.h"
#include "diagnostics/logging.h"
#include "diagnostics/sarif-sink.h"
#include "libpreproc/include/rich-location.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace diagnostics {

namespace {

// A Unix-domain address for PATH; false when PATH does not fit with its
// NUL, since a shortened path could name another socket.
bool make_unix_address(const char *path, sockaddr_un *addr, socklen_t *len) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  size_t path_len = std::strlen(path);
  if (path_len + 1 > sizeof addr->sun_path)
    return false;
  std::memcpy(addr->sun_path, path, path_len + 1);
  *len = socklen_t(sizeof *addr);
  return true;
}

// Writes every byte, retrying short writes and interruptions; a listener
// that has gone away must not end the process.
bool send_all(int fd, const char *data, size_t len) {
  while (len > 0) {
    ssize_t sent = send(fd, data, len, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += sent;
    len -= size_t(sent);
  }
  return true;
}

} // namespace

sarif_socket_sink::sarif_socket_sink(context &ctx, line_map_table *line_maps,
                                     std::unique_ptr<sarif_serialization_format> serialization,
                                     const sarif_generation_options &options, int fd)
    : sarif_sink(ctx, line_maps, std::move(serialization), options), m_fd(fd) {}

sarif_socket_sink::~sarif_socket_sink() {
  if (m_fd != -1)
    close(m_fd);
}

void sarif_socket_sink::print_kind_name(FILE *out) const {
  std::fprintf(out, "sarif_socket_sink: fd=%i", m_fd);
}

void sarif_socket_sink::group_closed() {
  std::unique_ptr<sarif_result> result = m_builder.take_current_result();
  if (!result)
    return;
  auto notification = std::make_unique<json::object>();
  notification->set_string("jsonrpc", "2.0");
  notification->set_string("method", "OnSarifResult");
  auto params = std::make_unique<json::object>();
  params->set("result", result.release());
  notification->set("params", std::move(params));
  send_rpc_notification(std::move(notification));
}

void sarif_socket_sink::send_rpc_notification(std::unique_ptr<json::object> notification) {
  diagnostics_logger *logger = m_context.get_logger();
  if (logger)
    logger->log_line("sarif_socket_sink::send_rpc_notification");
  auto_inc_log_depth depth(logger);

  text_printer pp;
  notification->print(&pp, false);
  std::string body = pp_formatted_text(&pp);
  char header[64];
  std::snprintf(header, sizeof header, "Content-Length: %li\n\n", long(body.size()));
  std::string message = header + body;
  // A failed send drops this notification; later ones may still get
  // through.
  send_all(m_fd, message.data(), message.size());
}

void maybe_open_sarif_sink_for_socket(context &ctx) {
  wox_assert(line_table);
  const char *path = std::getenv("EXPERIMENTAL_SARIF_SOCKET");
  if (!path)
    return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    fatal_error(location_t(0), "unable to create socket: %m");
  sockaddr_un addr;
  socklen_t addr_len;
  if (!make_unix_address(path, &addr, &addr_len)) {
    close(fd);
    errno = ENAMETOOLONG;
    fatal_error(location_t(0), "unable to connect to %qs: %m", path);
  }
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), addr_len) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    fatal_error(location_t(0), "unable to connect to %qs: %m", path);
  }
  auto new_sink = std::make_unique<sarif_socket_sink>(
      ctx, line_table, std::make_unique<sarif_serialization_format_json>(true),
      sarif_generation_options(), fd);
  new_sink->refresh_printer();
  ctx.add_sink(new_sink.release());
}

} // namespace diagnostics
