// ObjectStore: encrypted file bodies on local disk, reached by clients through
// pre-signed URLs. The API grants an upload (one PUT, or a multipart upload in
// parts), the client PUTs the bytes straight to /storage/..., the API
// completes the upload, and later hands out a time-limited GET URL.
//
// Every URL carries an expiry and an HMAC-SHA-256 signature over what it
// allows (method, key, upload id and part, length, disposition and file
// name); the secret lives in the data folder. Bodies are streamed between the
// socket and the disk in blocks: no object or part is ever held in memory.
// Refusals are ApiErrors, which the API answers unchanged.
//
// Disk layout under the root:
//   signing.key                          URL secret, mode 0600
//   objects/<owner>/<object id>          finished objects
//   uploads/<owner>/<object id>/         one granted, unfinished upload:
//     upload.meta                        its UploadMeta
//     body                               the body of a single upload
//     p<N>-<etag>                        part N of a multipart upload
//     incoming-*.tmp, assembling-*.tmp   bodies and objects being written
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "body_sink.h"
#include "common/posix_file.h"
#include "completed_part.h"
#include "disposition.h"
#include "storage_key.h"
#include "url_signer.h"

namespace vemtra::service::storage {

struct UploadMeta;

// Multipart part sizes must be a multiple of this (the Client encrypts in
// chunks of this size and never splits one across parts).
inline constexpr std::uint64_t kPartSizeUnit = 4'194'304;

struct StorageConfig {
  std::filesystem::path root;              // data folder of the store; created if missing
  std::string public_url;                  // origin written into URLs, e.g. "http://127.0.0.1:8790"
  std::uint64_t single_max = 64ull << 20;  // largest size granted as one PUT
  std::uint64_t part_size = 8ull << 20;    // bytes per part above single_max
  // Source of the time that URL expiries are measured against; empty means
  // the system clock.
  clock::Clock clock;
};

// How long a pre-signed URL works after it was made.
inline constexpr std::chrono::seconds kPutUrlLifetime{3600};
inline constexpr std::chrono::seconds kGetUrlLifetime{900};
// An unfinished upload untouched this long is given up: far beyond a PUT
// URL's lifetime, so a slow client that keeps asking for part URLs is safe.
inline constexpr std::chrono::seconds kStaleUploadAge{24 * 3600};
// A finished object that no clip names this long after it was written is
// deleted: a crash came between completion and the clip's insert. Far
// beyond the moment between the two.
inline constexpr std::chrono::seconds kOrphanAge{3600};

// Grant of a single PUT of the whole body: send `headers` with it.
struct SingleGrant {
  std::string key;
  std::string url;
  std::map<std::string, std::string> headers;
  std::string upload_id;  // inside the URL; for callers of ObjectStore::receive
};

// Grant of a multipart upload: parts 1..part_count, each part_size bytes
// except the last, which holds the rest.
struct MultipartGrant {
  std::string key;
  std::string upload_id;
  std::uint64_t part_size = 0;
  std::uint64_t part_count = 0;
};

using UploadGrant = std::variant<SingleGrant, MultipartGrant>;

struct PartUrl {
  int part_number = 0;
  std::string url;
};

struct FileLink {
  std::string url;
  std::string expires_at;  // ISO-8601 UTC, e.g. "2026-01-01T12:00:00Z"
};

// True when `key` was granted to `owner` (keys are "<owner>/<random>").
// Answers false for malformed keys and owners.
bool key_belongs_to(const std::string& key, const std::string& owner);

// Thread-safe: every method may be called from any thread at any time.
// Several processes may open the same root at once (the server and the admin
// commands): all state is on disk and every change lands by rename.
class ObjectStore {
 public:
  // Opens (creating on first start) the folders under config.root and the
  // signing secret (mode 0600). Fails with status 500 when the folder or
  // secret cannot be made or read, when part_size is zero or not a multiple
  // of kPartSizeUnit, single_max is zero, or public_url is not http(s).
  static Result<std::unique_ptr<ObjectStore>> open(StorageConfig config);

  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Grants an upload of `size` bytes for `owner` (letters, digits, '-', '_').
  // size <= single_max: a SingleGrant; otherwise a MultipartGrant. Fails with
  // 400 for size 0, an invalid owner, or a size that needs more than 10,000
  // parts.
  Result<UploadGrant> request_upload(const std::string& owner, std::uint64_t size);

  // Signs a PUT URL for each asked part of a multipart upload. `size` must be
  // the size granted. Fails with 404 for an unknown upload, 400 for a size
  // that differs from the grant or a part number outside 1..part_count.
  Result<std::vector<PartUrl>> part_urls(const std::string& key, const std::string& upload_id,
                                         std::uint64_t size, const std::vector<int>& part_numbers);

  // Makes the uploaded object final and answers its size. For a single
  // upload (no upload_id) the body must have arrived with its signed length;
  // for a multipart upload every part 1..part_count must be present with the
  // given ETag, and the parts are joined into the object and deleted.
  // Fails with 404 (unknown key or upload id), 400 (body not sent, missing or
  // duplicate part, ETag mismatch, wrong total, upload_id given for a single
  // upload or missing for a multipart one), 409 (a completion of the same
  // key is running) or 500/507 (disk). A refused completion leaves the
  // upload as it was, so it can be completed again.
  Result<std::uint64_t> complete(const std::string& key,
                                 const std::optional<std::string>& upload_id,
                                 const std::vector<CompletedPart>& parts);

  // Deletes a multipart upload's parts; unknown uploads are ignored.
  void abort(const std::string& key, const std::string& upload_id);

  // A GET URL of the stored object, valid for kGetUrlLifetime. `file_name`
  // goes into Content-Disposition and `content_type` (when it is a plain
  // "type/subtype") into Content-Type. Fails with 404 when the object does
  // not exist.
  Result<FileLink> file_url(const std::string& key, Disposition disposition,
                            const std::string& file_name,
                            const std::string& content_type = "application/octet-stream");

  // Deletes the object and any unfinished upload of it; missing is fine.
  void remove(const std::string& key);

  // Deletes unfinished uploads that nothing was written to for `idle`
  // (clients that gave up without aborting), except any being completed.
  // Answers how many were deleted.
  std::size_t sweep_stale_uploads(std::chrono::seconds idle);

  // Deletes finished objects written at least `age` ago for which
  // `named(key)` is false. Answers how many were deleted.
  std::size_t sweep_orphans(const std::function<bool(const std::string& key)>& named,
                            std::chrono::seconds age);

  // Checks a URL presented to the storage routes: its signature and expiry.
  // Fails with 403 (bad_signature or url_expired).
  Result<SignedFields> check_url(const PresentedUrl& url) const;

  // The body of one granted upload arriving: the whole body of a single
  // upload (part 0), or one part of a multipart upload.
  struct Incoming {
    std::string key;
    std::string upload_id;
    int part = 0;
    std::uint64_t length = 0;
  };
  // What became of an incoming body.
  struct Received {
    // Its ETag once kept; else 404 when the upload is gone or its id
    // differs, 400 when the part or length does not fit it, or the failure
    // of the move.
    Result<std::string> etag;
    // Whether `move` was called, that is whether the sender's body was read
    // at all: a refusal without it leaves the whole body on the wire.
    bool body_read = false;
  };
  // Moves `length` bytes in through `move` (see BodySink::Mover) and keeps
  // them as that body or part once whole.
  Received receive(const Incoming& incoming, const BodySink::Mover& move);

  // A finished object, open for reading.
  struct StoredObject {
    UniqueFd file;
    std::uint64_t size = 0;
  };
  // Fails with 404 when there is no such object.
  Result<StoredObject> open_object(const std::string& key) const;

  // Unix seconds by the configured clock.
  std::int64_t now() const;

 private:
  ObjectStore(StorageConfig config, UrlSigner signer);

  std::filesystem::path upload_dir(const KeyParts& key) const;
  std::optional<UploadMeta> read_meta(const std::filesystem::path& dir) const;
  std::string url_for(const SignedFields& fields) const;
  Result<std::uint64_t> complete_single(const KeyParts& key, const std::filesystem::path& dir,
                                        const UploadMeta& meta);
  Result<std::uint64_t> complete_multipart(const KeyParts& key, const std::filesystem::path& dir,
                                           const UploadMeta& meta,
                                           const std::vector<CompletedPart>& parts);
  std::optional<ApiError> publish(const KeyParts& key, const std::filesystem::path& file,
                                  const std::filesystem::path& dir);
  std::filesystem::path object_path(const KeyParts& key) const;

  const StorageConfig config_;
  const UrlSigner signer_;
  const std::filesystem::path objects_;
  const std::filesystem::path uploads_;

  std::mutex mu_;
  std::set<std::string> completing_;  // GUARDED_BY(mu_): keys whose completion runs
};

}  // namespace vemtra::service::storage
