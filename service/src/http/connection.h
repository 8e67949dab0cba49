// Connection: the socket of one request while a worker serves it. Reads
// take the bytes the head's parser already buffered first, then go to the
// socket; a body can be moved from the socket to a file in the kernel
// (splice), which is what lets a storage PUT run near the speed of the
// disk. The socket is non-blocking (the server's event loop owns it between
// requests): every wait is a poll bounded by kStallTimeout.
//
// Not thread-safe: the worker serving the request owns it.
#pragma once

#include <sys/types.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <cstdint>

namespace vemtra::service::http {

class Connection {
 public:
  // REQUIRES: `fd` is a connected stream socket; it and `buffered` outlive
  // this object.
  Connection(int fd, boost::beast::flat_buffer& buffered) : fd_(fd), buffered_(buffered) {}

  // Fills `out` with exactly `size` bytes. Answers the count, which is
  // smaller only when the peer closed or stalled; -1 when nothing could be
  // read.
  ssize_t read_exactly(char* out, std::size_t size);

  // Moves the next `size` bytes of the stream into the file `out`. Answers
  // the bytes written; fewer than `size` when the peer stopped sending or
  // stalled, or writing the file failed, which sets `file_error` to its
  // errno (else 0).
  std::uint64_t move_to_file(int out, std::uint64_t size, int& file_error);

  // Sends all of `data`; false when the peer is gone or stalled.
  bool send_all(const char* data, std::size_t size);

  // A handler left part of a request body unread: the rest of the stream
  // is not a request, so the connection ends after this answer.
  void close_after_answer() { close_after_answer_ = true; }
  bool must_close() const { return close_after_answer_; }

 private:
  std::size_t take_buffered(char* out, std::size_t size);

  int fd_;
  boost::beast::flat_buffer& buffered_;
  bool close_after_answer_ = false;
};

}  // namespace vemtra::service::http
