#include "server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace vemtra::service::http {
namespace {

// The connection whose request this worker thread is handling: how a
// streaming handler, called by the HTTP library, reaches its socket.
thread_local Connection* serving = nullptr;

// The declared length of a body; nullopt for a chunked one or a
// Content-Length that is not a plain number.
std::optional<std::uint64_t> declared_length(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return std::nullopt;
  if (!req.has_header("Content-Length")) return 0;
  const auto text = req.get_header_value("Content-Length");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  errno = 0;
  const auto value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return value;
}

}  // namespace

Server& Server::put_streaming(const std::string& pattern, StreamingHandler handler) {
  Put(pattern, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader&) {
    BodyReader body(*serving, declared_length(req));
    handler(req, res, body);
  });
  return *this;
}

void Server::shut_down() {
  // The library's stop() does nothing until listen() has started, and a
  // listen() that starts afterwards would then serve on. Closing the
  // listening socket ourselves covers both orders.
  const auto listening = svr_sock_.exchange(INVALID_SOCKET);
  if (listening != INVALID_SOCKET) {
    ::shutdown(listening, SHUT_RDWR);
    ::close(listening);
  }
  std::lock_guard lock(mu_);
  for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

bool Server::process_and_close_socket(socket_t sock) {
  {
    std::lock_guard lock(mu_);
    open_.insert(sock);
  }
  using std::chrono::microseconds;
  using std::chrono::seconds;
  Connection connection(sock, seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                        seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
  bool ok = true;
  const std::chrono::milliseconds idle(keep_alive_timeout_sec_ * 1000);
  for (auto left = keep_alive_max_count_; left > 0 && is_running(); --left) {
    if (!connection.wait_for_request(idle)) break;
    bool closed = false;
    serving = &connection;
    ok = process_request(connection, left == 1, closed, nullptr);
    serving = nullptr;
    if (!ok || closed || connection.must_close()) break;
  }
  std::lock_guard lock(mu_);
  open_.erase(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace vemtra::service::http
