/*
 * Keeps count of how much of a declared-length body is left while a streaming handler takes it,
 * either as copied blocks or moved into a file. Each path subtracts exactly the bytes that moved,
 * so remaining_ stays in step with the wire; the destructor marks the connection for closing when
 * the body was chunked or not read to its end.
 */
#include "body_reader.h"

#include <algorithm>
#include <array>

namespace vemtra::service::http {

BodyReader::BodyReader(Connection& connection, std::optional<std::uint64_t> length)
    : connection_(connection), length_(length), remaining_(length.value_or(0)) {}

BodyReader::~BodyReader() {
  if (!length_ || remaining_ > 0) connection_.close_after_answer();
}

ssize_t BodyReader::read(char* out, std::size_t size) {
  // Clamping to remaining_ keeps the reader from taking bytes that belong to the next request.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining_));
  if (want == 0) return 0;
  const ssize_t n = connection_.read_exactly(out, want);
  if (n <= 0) return -1;
  remaining_ -= static_cast<std::uint64_t>(n);
  return n;
}

std::uint64_t BodyReader::move_to_file(int fd, std::uint64_t want, int& file_error) {
  const auto moved = connection_.move_to_file(fd, std::min(want, remaining_), file_error);
  remaining_ -= moved;
  return moved;
}

bool BodyReader::discard_rest(std::uint64_t limit) {
  if (!length_ || remaining_ > limit) return false;
  std::array<char, std::size_t{64} * 1024> scratch;
  while (remaining_ > 0) {
    if (read(scratch.data(), scratch.size()) < 0) return false;
  }
  return true;
}

}  // namespace vemtra::service::http
