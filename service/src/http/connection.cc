/*
 * Socket input and output for one client connection: reads that first use bytes already held in
 * buffered_, a move of body bytes into a file through a pipe with splice, and sends. The socket is
 * driven with non-blocking calls; when one would block, wait_ready polls for up to the stall
 * timeout, and a stall, a closed peer or an error ends the transfer with whatever was done so far.
 */
#include "connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "limits.h"

namespace vemtra::service::http {
namespace {

// Bytes moved per splice: the pipe between socket and file holds this much.
constexpr std::size_t kPipeSize = 1 << 20;
constexpr int kStallMs = static_cast<int>(kStallTimeout.count() * 1000);

// Waits until `fd` is ready for `events`; false on timeout or error.
bool wait_ready(int fd, short events) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int n = ::poll(&entry, 1, kStallMs);
    // An interrupted poll is started again with the full timeout.
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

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
    // On failure both ends stay -1, which move_to_file checks through pipe.read.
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

}  // namespace

std::size_t Connection::take_buffered(char* out, std::size_t size) {
  const auto take = std::min(size, buffered_.size());
  std::memcpy(out, buffered_.data().data(), take);
  buffered_.consume(take);
  return take;
}

ssize_t Connection::read_exactly(char* out, std::size_t size) {
  std::size_t done = take_buffered(out, size);
  while (done < size) {
    const ssize_t n = ::recv(fd_, out + done, size - done, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // When wait_ready times out, n is still negative and the loop ends below.
    if (n < 0 && would_block() && wait_ready(fd_, POLLIN)) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A short read still counts: a peer that closes after 10 of 100 bytes gives 10; only no bytes at
  // all gives -1.
  if (done == 0 && size > 0) return -1;
  return static_cast<ssize_t>(done);
}

std::uint64_t Connection::move_to_file(int out, std::uint64_t size, int& file_error) {
  file_error = 0;
  const auto early = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffered_.size()));
  // Bytes already in buffered_ are no longer in the socket, so they are written with write()
  // before splice takes the rest.
  if (!write_all(out, static_cast<const char*>(buffered_.data().data()), early)) {
    file_error = errno;
    return 0;
  }
  buffered_.consume(early);
  std::uint64_t done = early;
  if (done == size) return done;

  Pipe pipe;
  if (pipe.read < 0) {
    file_error = errno;
    return done;
  }
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kPipeSize));
    // Each splice asks for at most kPipeSize, what the pipe was sized to hold.
    const ssize_t in = ::splice(fd_, nullptr, pipe.write, nullptr, want,
                                SPLICE_F_MOVE | SPLICE_F_MORE | SPLICE_F_NONBLOCK);
    if (in < 0 && errno == EINTR) continue;
    if (in < 0 && would_block() && wait_ready(fd_, POLLIN)) continue;
    // The peer closed, or stalled.
    if (in <= 0) break;
    // The pipe is emptied into the file before the next splice from the socket, and done counts
    // only bytes that reached the file.
    for (auto left = static_cast<std::size_t>(in); left > 0;) {
      const ssize_t written = ::splice(pipe.read, nullptr, out, nullptr, left, SPLICE_F_MOVE);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // A splice that writes 0 bytes sets no errno, so EIO is reported for it.
        file_error = written < 0 ? errno : EIO;
        return done;
      }
      left -= static_cast<std::size_t>(written);
      done += static_cast<std::uint64_t>(written);
    }
  }
  return done;
}

bool Connection::send_all(const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && would_block() && wait_ready(fd_, POLLOUT)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vemtra::service::http
