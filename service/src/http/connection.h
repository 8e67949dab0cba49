// Connection: one accepted socket as the HTTP library's stream. Reads go
// through a buffer of our own with the socket's kernel timeouts (no poll
// before every read), and a request body can be taken in large blocks
// straight from the socket, which is what lets a storage PUT run near the
// speed of the disk.
//
// Not thread-safe: the worker serving the connection owns it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vemtra::service::http {

class Connection final : public httplib::Stream {
 public:
  // Sets the socket's kernel read and write timeouts (zero: none).
  // REQUIRES: `fd` is a connected, blocking stream socket; it outlives this
  // object and is closed by the caller.
  Connection(int fd, std::chrono::microseconds read_timeout, std::chrono::microseconds write_timeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return fd_; }

  // Waits until the next request's first bytes are here. false when
  // `timeout` passed, the peer closed, or the socket failed.
  bool wait_for_request(std::chrono::milliseconds timeout);

  // Fills `out` with exactly `size` bytes: those already buffered first,
  // then straight from the socket. Answers the count, which is smaller only
  // when the peer closed (then possibly 0) or the read timed out; -1 when
  // nothing could be read because of an error or a timeout.
  ssize_t read_exactly(char* out, std::size_t size);

  // Moves the next `size` bytes of the stream into the file `out`, in the
  // kernel (socket, pipe, file) where they are not copied through user
  // space. Answers the bytes written; fewer than `size` when the peer
  // stopped sending, the read timed out, or writing the file failed, which
  // sets `file_error` to its errno (else 0).
  std::uint64_t move_to_file(int out, std::uint64_t size, int& file_error);

  // A handler left part of a request body unread: the rest of the stream
  // is not a request, so the connection ends after this answer.
  void close_after_answer() { close_after_answer_ = true; }
  bool must_close() const { return close_after_answer_; }

 private:
  std::size_t buffered() const { return end_ - begin_; }
  std::size_t take_buffered(char* out, std::size_t size);

  int fd_;
  int read_timeout_ms_;   // for polls; -1: none
  int write_timeout_ms_;  // for polls; -1: none
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool close_after_answer_ = false;
};

}  // namespace vemtra::service::http
