#include "body_sink.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "storage_key.h"
#include "text_codec.h"

namespace vemtra::service::storage {
namespace {

// The HTTP layer hands over a few KiB at a time; writing in larger blocks
// keeps the system call count down without holding much memory.
constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kEtagBytes = 16;

ApiError disk_error(int err) {
  if (err == ENOSPC || err == EDQUOT) return {507, "Storage is full", "storage_full"};
  return {500, "Storage write failed: " + error_text(err), "storage_error"};
}

}  // namespace

void BodySink::DigestDeleter::operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }

BodySink::BodySink(std::filesystem::path tmp, FileHandle fd, std::uint64_t expected,
                   EVP_MD_CTX* digest)
    : tmp_(std::move(tmp)), fd_(std::move(fd)), expected_(expected), digest_(digest) {
  buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, expected)));
}

Result<std::unique_ptr<BodySink>> BodySink::open(const std::filesystem::path& dir,
                                                 std::uint64_t expected) {
  auto tmp = dir / ("incoming-" + random_id() + ".tmp");
  FileHandle fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) {
    if (errno == ENOENT) return ApiError{404, "Upload not found", "not_found"};
    return disk_error(errno);
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    ::unlink(tmp.c_str());
    return ApiError{500, "Storage digest unavailable", "storage_error"};
  }
  return std::unique_ptr<BodySink>(new BodySink(std::move(tmp), std::move(fd), expected, ctx));
}

BodySink::~BodySink() {
  if (!committed_) ::unlink(tmp_.c_str());
}

bool BodySink::flush() {
  if (buffer_.empty()) return true;
  if (!write_full(fd_.get(), buffer_.data(), buffer_.size())) {
    failure_ = disk_error(errno);
    return false;
  }
  buffer_.clear();
  return true;
}

bool BodySink::write(const char* data, std::size_t size) {
  if (size > expected_ - received_) {
    failure_ = {400, "Body is longer than the signed length", "length_mismatch"};
    return false;
  }
  received_ += size;
  EVP_DigestUpdate(digest_.get(), data, size);
  while (size > 0) {
    const auto room = kBufferSize - buffer_.size();
    const auto take = std::min(room, size);
    buffer_.insert(buffer_.end(), data, data + take);
    data += take;
    size -= take;
    if (buffer_.size() == kBufferSize && !flush()) return false;
  }
  return true;
}

Result<std::string> BodySink::finish() {
  if (!flush()) return *failure_;
  if (received_ != expected_) {
    return ApiError{400, "Body is shorter than the signed length", "length_mismatch"};
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int md_size = 0;
  EVP_DigestFinal_ex(digest_.get(), md.data(), &md_size);
  if (::close(fd_.release()) != 0) return disk_error(errno);
  return to_hex(md.data(), kEtagBytes);
}

bool BodySink::commit(const std::filesystem::path& path) {
  if (::rename(tmp_.c_str(), path.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace vemtra::service::storage
