/*
 * Streams one request body into a uniquely named temporary file and moves it to a final name only
 * when asked. open creates the file, fill pulls bytes through the caller's mover, finish checks
 * the count and closes the descriptor, and commit renames. The destructor unlinks the temporary
 * file of any sink never committed.
 */
#include "body_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "storage_key.h"

namespace vemtra::service::storage {
namespace {

// A full disk or an exceeded quota becomes 507; any other errno becomes 500 with its text.
ApiError disk_error(int err) {
  if (err == ENOSPC || err == EDQUOT) return {507, "Storage is full", "storage_full"};
  return {500, "Storage write failed: " + errno_text(err), "storage_error"};
}

}  // namespace

BodySink::BodySink(std::filesystem::path tmp, UniqueFd fd, std::uint64_t expected)
    : tmp_(std::move(tmp)), fd_(std::move(fd)), expected_(expected) {}

Result<std::unique_ptr<BodySink>> BodySink::open(const std::filesystem::path& dir,
                                                 std::uint64_t expected) {
  auto tmp = dir / ("incoming-" + random_id() + ".tmp");
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    if (errno == ENOENT) return ApiError{404, "Upload not found", "not_found"};
    return disk_error(errno);
  }
  return std::unique_ptr<BodySink>(new BodySink(std::move(tmp), std::move(fd), expected));
}

BodySink::~BodySink() {
  if (!committed_) ::unlink(tmp_.c_str());
}

bool BodySink::fill(const Mover& move) {
  int file_error = 0;
  // Asks only for the bytes still missing, so the file never grows past expected_. The count is
  // added even when the mover also reports an error.
  received_ += move(fd_.get(), expected_ - received_, file_error);
  if (file_error != 0) {
    failure_ = disk_error(file_error);
    return false;
  }
  if (received_ != expected_) {
    failure_ = {400, "The body ended early", "length_mismatch"};
    return false;
  }
  return true;
}

Result<std::string> BodySink::finish() {
  if (received_ != expected_) return ApiError{400, "The body ended early", "length_mismatch"};
  // Releasing the descriptor and closing it here lets a close error become a reply.
  if (::close(fd_.release()) != 0) return disk_error(errno);
  // The ETag is a fresh random_id, not something derived from the bytes written.
  return random_id();
}

bool BodySink::commit(const std::filesystem::path& path) {
  if (::rename(tmp_.c_str(), path.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace vemtra::service::storage
