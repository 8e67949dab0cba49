// The single-instance guard on Linux: an advisory lock on
// "$XDG_RUNTIME_DIR/<identifier>-sim" marks the running copy, which listens
// on the Unix socket "$XDG_RUNTIME_DIR/<identifier>-sic" for handovers. The
// kernel drops the lock with the process, so a crashed copy never blocks a
// new one.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/posix_file.h"
#include "platform/single_instance.h"

namespace vemtra::platform {
namespace {

constexpr int kHandoverTimeoutMs = 10'000;
constexpr size_t kMaxHandover = size_t{64} * 1024;
constexpr char kTaken = '1';

std::string system_error(const std::string& what) { return what + ": " + errno_text(errno); }

bool socket_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// One connection of a second copy: its text arrives, then it waits for the
// answer.
struct Incoming {
  int fd;
  std::string text;
  HandoverHandler* handler;
};

class UnixInstanceGuard final : public InstanceGuard {
 public:
  UnixInstanceGuard(int lock_fd, HandoverHandler handler)
      : lock_fd_(lock_fd), handler_(std::move(handler)) {}
  ~UnixInstanceGuard() override {
    if (source_ != 0) g_source_remove(source_);
    if (listen_fd_ >= 0) {
      close(listen_fd_);
      unlink(socket_path_.c_str());
    }
    close(lock_fd_);
  }

  Status listen_on(const std::string& path) {
    sockaddr_un address;
    if (!socket_address(path, address)) return Error{"socket path too long: " + path};
    unlink(path.c_str());  // left by a copy that crashed; we hold the lock
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return Error{system_error("socket")};
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 4) != 0) {
      return Error{system_error("bind " + path)};
    }
    socket_path_ = path;
    source_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_accept, this);
    return {};
  }

 private:
  static gboolean on_accept(gint fd, GIOCondition, gpointer self) {
    auto* guard = static_cast<UnixInstanceGuard*>(self);
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return G_SOURCE_CONTINUE;
    // Only this user's own programs may hand over.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
      close(client);
      return G_SOURCE_CONTINUE;
    }
    g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable,
                  new Incoming{client, {}, &guard->handler_});
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto* in = static_cast<Incoming*>(data);
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    if (n > 0 && in->text.size() + static_cast<size_t>(n) <= kMaxHandover) {
      in->text.append(buffer, static_cast<size_t>(n));
      return G_SOURCE_CONTINUE;
    }
    if (n == 0) {
      (void)!write(fd, &kTaken, 1);
      (*in->handler)(in->text);
    }
    close(fd);
    delete in;
    return G_SOURCE_REMOVE;
  }

  int lock_fd_;
  int listen_fd_ = -1;
  guint source_ = 0;
  std::string socket_path_;
  HandoverHandler handler_;
};

// Sends the text to the running copy; true when it answered.
bool hand_over(const std::string& path, const std::string& text) {
  sockaddr_un address;
  if (!socket_address(path, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (connected) {
    size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    pollfd p{fd, POLLIN, 0};
    char answer = 0;
    // The running copy exists and took the message, or is too busy to say so
    // in time: either way this copy ends.
    if (poll(&p, 1, kHandoverTimeoutMs) > 0) (void)!read(fd, &answer, 1);
  }
  close(fd);
  return connected;
}

}  // namespace

Result<InstanceCheck> check_single_instance(const std::string& identifier,
                                            const std::string& handover_text,
                                            HandoverHandler on_handover) {
  const std::string dir = g_get_user_runtime_dir();
  const std::string lock_path = dir + "/" + identifier + "-sim";
  const std::string socket_path = dir + "/" + identifier + "-sic";
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return Error{system_error("open " + lock_path)};

  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    if (errno != EWOULDBLOCK) return Error{system_error("lock " + lock_path)};
    if (hand_over(socket_path, handover_text)) return InstanceCheck{};
    // The other copy holds the lock but does not listen: start normally,
    // without a receiver of our own.
    return InstanceCheck{std::make_unique<InstanceGuard>()};
  }
  auto guard = std::make_unique<UnixInstanceGuard>(lock_fd, std::move(on_handover));
  Status listening = guard->listen_on(socket_path);
  if (!listening.ok()) return listening.error();
  return InstanceCheck{std::move(guard)};
}

}  // namespace vemtra::platform
