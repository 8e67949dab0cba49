#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vemtra::service::http {
namespace {

// Request heads are read a byte at a time by the HTTP library; one recv
// fills this many bytes for it.
constexpr std::size_t kReadBuffer = 64 * 1024;
// Bytes moved per splice: the pipe between socket and file holds this much.
constexpr std::size_t kPipeSize = 1 << 20;

bool poll_for(int fd, short events, int timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int n = ::poll(&entry, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Sets a socket's kernel timeout `option`; answers it in milliseconds for
// poll, -1 for none.
int set_timeout(int fd, int option, std::chrono::microseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  timeval tv{static_cast<time_t>(seconds.count()),
             static_cast<suseconds_t>((timeout - seconds).count())};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
  if (timeout.count() == 0) return -1;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
}

void address_text(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// Writes all of `data` to the file; false on error (errno set).
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A pipe, closed on scope exit.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read = fds[0];
    write = fds[1];
    // A larger pipe means fewer round trips; the default 64 KiB still works.
    ::fcntl(write, F_SETPIPE_SZ, static_cast<int>(kPipeSize));
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

ssize_t recv_retrying(int fd, char* out, std::size_t size, int flags) {
  for (;;) {
    const ssize_t n = ::recv(fd, out, size, flags);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace

Connection::Connection(int fd, std::chrono::microseconds read_timeout,
                       std::chrono::microseconds write_timeout)
    : fd_(fd),
      read_timeout_ms_(set_timeout(fd, SO_RCVTIMEO, read_timeout)),
      write_timeout_ms_(set_timeout(fd, SO_SNDTIMEO, write_timeout)),
      buffer_(kReadBuffer) {}

bool Connection::is_readable() const {
  return buffered() > 0 || poll_for(fd_, POLLIN, read_timeout_ms_);
}

bool Connection::is_writable() const { return poll_for(fd_, POLLOUT, write_timeout_ms_); }

std::size_t Connection::take_buffered(char* out, std::size_t size) {
  const auto take = std::min(size, buffered());
  std::memcpy(out, buffer_.data() + begin_, take);
  begin_ += take;
  return take;
}

ssize_t Connection::read(char* ptr, size_t size) {
  if (buffered() > 0) return static_cast<ssize_t>(take_buffered(ptr, size));
  if (size >= buffer_.size()) return recv_retrying(fd_, ptr, size, 0);
  const ssize_t n = recv_retrying(fd_, buffer_.data(), buffer_.size(), 0);
  if (n <= 0) return n;
  begin_ = 0;
  end_ = static_cast<std::size_t>(n);
  return static_cast<ssize_t>(take_buffered(ptr, size));
}

ssize_t Connection::write(const char* ptr, size_t size) {
  for (;;) {
    const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    address_text(address, ip, port);
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    address_text(address, ip, port);
}

bool Connection::wait_for_request(std::chrono::milliseconds timeout) {
  if (buffered() > 0) return true;
  if (!poll_for(fd_, POLLIN, static_cast<int>(timeout.count()))) return false;
  char byte = 0;
  return recv_retrying(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

ssize_t Connection::read_exactly(char* out, std::size_t size) {
  std::size_t done = take_buffered(out, size);
  while (done < size) {
    // One system call per block: MSG_WAITALL returns once the block is
    // full, or early on close or on the socket's read timeout.
    const ssize_t n = recv_retrying(fd_, out + done, size - done, MSG_WAITALL);
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

std::uint64_t Connection::move_to_file(int out, std::uint64_t size, int& file_error) {
  file_error = 0;
  std::uint64_t done = 0;
  const auto early = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffered()));
  if (!write_all(out, buffer_.data() + begin_, early)) {
    file_error = errno;
    return 0;
  }
  begin_ += early;
  done += early;
  if (done == size) return done;

  Pipe pipe;
  if (pipe.read < 0) {
    file_error = errno;
    return done;
  }
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kPipeSize));
    const ssize_t in = ::splice(fd_, nullptr, pipe.write, nullptr, want, SPLICE_F_MOVE | SPLICE_F_MORE);
    if (in < 0 && errno == EINTR) continue;
    // The peer closed, or the socket's read timeout passed.
    if (in <= 0) break;
    for (auto left = static_cast<std::size_t>(in); left > 0;) {
      const ssize_t written = ::splice(pipe.read, nullptr, out, nullptr, left, SPLICE_F_MOVE);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        file_error = written < 0 ? errno : EIO;
        return done;
      }
      left -= static_cast<std::size_t>(written);
      done += static_cast<std::uint64_t>(written);
    }
  }
  return done;
}

}  // namespace vemtra::service::http
