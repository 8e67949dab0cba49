// BodyReader: the body of one request to a streaming route, read by its
// handler in blocks straight from the connection.
//
// Not thread-safe: lives for one handler call on the connection's worker.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "connection.h"

namespace vemtra::service::http {

class BodyReader {
 public:
  // `length` is the declared Content-Length, or nullopt for a body whose
  // length is not declared up front (chunked), which this reader does not
  // read.
  BodyReader(Connection& connection, std::optional<std::uint64_t> length);
  // Ends the connection after the answer when the body was not read to its
  // end: what is left on the wire is not a request.
  ~BodyReader();
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;

  const std::optional<std::uint64_t>& length() const { return length_; }
  std::uint64_t remaining() const { return remaining_; }

  // Reads the next min(size, remaining()) bytes into `out`. Answers the
  // count (0 once the body is done), or -1 when the connection failed or
  // the peer stopped sending.
  ssize_t read(char* out, std::size_t size);

  // Moves at most `want` of the remaining bytes into the file `fd` (see
  // Connection::move_to_file). Answers the bytes written.
  std::uint64_t move_to_file(int fd, std::uint64_t want, int& file_error);

  // Reads and drops the rest of the body when it is at most `limit` bytes,
  // so the client, which sends its whole body before reading the answer,
  // gets to see the answer. false (nothing read) when it is longer or has
  // no declared length, or when reading it failed.
  bool discard_rest(std::uint64_t limit);

 private:
  Connection& connection_;
  std::optional<std::uint64_t> length_;
  std::uint64_t remaining_;
};

}  // namespace vemtra::service::http
