// BodySink: one request body on its way to disk. Blocks are gathered into a
// bounded buffer, written to a temporary file beside their final place and
// hashed as they pass; the file is renamed into place only once exactly the
// signed number of bytes arrived, so a broken PUT never leaves a half body
// under a name that completion would take.
//
// Not thread-safe: one request handler owns a sink.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "file_io.h"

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

  // Takes the next block. false once the body runs past `expected` or the
  // disk refuses it; failure() then says why.
  bool write(const char* data, std::size_t size);

  // Ends the body: flushes, checks its length and answers its ETag (32 hex
  // digits: the first 16 bytes of its SHA-256).
  Result<std::string> finish();

  // Renames the finished body to `path`. false on error (errno set).
  // REQUIRES: finish() succeeded.
  bool commit(const std::filesystem::path& path);

  std::uint64_t received() const { return received_; }
  const std::optional<ApiError>& failure() const { return failure_; }

 private:
  struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const;
  };

  BodySink(std::filesystem::path tmp, FileHandle fd, std::uint64_t expected, EVP_MD_CTX* digest);
  bool flush();

  std::filesystem::path tmp_;
  FileHandle fd_;
  std::uint64_t expected_;
  std::uint64_t received_ = 0;
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest_;
  std::vector<char> buffer_;
  bool committed_ = false;
  std::optional<ApiError> failure_;
};

}  // namespace vemtra::service::storage
