// BodySink: one request body on its way to disk. It is written to a
// temporary file beside their final place; the file is renamed into place
// only once exactly the signed number of bytes arrived, so a broken PUT
// never leaves a half body under a name that completion would take.
//
// Not thread-safe: one request handler owns a sink.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "common/posix_file.h"

namespace vemtra::service::storage {

class BodySink {
 public:
  // Opens a fresh temporary file in `dir` for a body of `expected` bytes.
  // Fails (404) when `dir` is gone (the upload was completed or aborted),
  // else 500.
  static Result<std::unique_ptr<BodySink>> open(const std::filesystem::path& dir,
                                                std::uint64_t expected);
  ~BodySink();  // removes the temporary file unless committed
  BodySink(const BodySink&) = delete;
  BodySink& operator=(const BodySink&) = delete;

  // Lets `move` put the body's bytes straight into the file: the route
  // splices them from the socket. `move(fd, want, file_error)` writes at
  // most `want` bytes to `fd`, answers how many it wrote, and sets
  // `file_error` to errno when writing the file failed. false when it
  // failed or fell short of the expected length; failure() then says why.
  using Mover = std::function<std::uint64_t(int fd, std::uint64_t want, int& file_error)>;
  bool fill(const Mover& move);

  // Ends the body: checks its length and answers its ETag, 32 hex digits
  // naming this stored body. It identifies the body the way a content
  // digest would for completion, without hashing every byte on the way in.
  Result<std::string> finish();

  // Renames the finished body to `path`. false on error (errno set).
  // REQUIRES: finish() succeeded.
  bool commit(const std::filesystem::path& path);

  const std::optional<ApiError>& failure() const { return failure_; }

 private:
  BodySink(std::filesystem::path tmp, UniqueFd fd, std::uint64_t expected);

  std::filesystem::path tmp_;
  UniqueFd fd_;
  std::uint64_t expected_;
  std::uint64_t received_ = 0;
  bool committed_ = false;
  std::optional<ApiError> failure_;
};

}  // namespace vemtra::service::storage
