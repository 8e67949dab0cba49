/*
 * Keeps finished objects at root/objects/<owner>/<id> and uploads in progress at
 * root/uploads/<owner>/<id>. Each upload folder holds its metadata plus either one body or parts
 * named by number and ETag. request_upload makes the folder and signs PUT URLs, receive writes
 * bodies through BodySink, and complete checks sizes and ETags, joins parts if needed and
 * publishes with fsyncs before dropping the folder. completing_, guarded by mu_, keeps two
 * completions of one key apart and keeps the stale sweep off a folder being completed.
 */
#include "object_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "body_sink.h"
#include "file_io.h"
#include "http_fields.h"
#include "upload_meta.h"

namespace vemtra::service::storage {
namespace fs = std::filesystem;
namespace {

constexpr const char* kMetaName = "upload.meta";
constexpr const char* kSingleBody = "body";
constexpr std::uint64_t kMaxParts = 10'000;

// The store's refusals of bad input carry the code "bad_request".
ApiError invalid(std::string message) { return bad_request(std::move(message), "bad_request"); }
ApiError disk_failure(const std::string& what, int err) {
  return {500, "Storage " + what + " failed: " + errno_text(err), "storage_error"};
}

// The trailing '-' keeps part 1's prefix 'p1-' from matching files of part 10, which are named
// 'p10-...'.
std::string part_prefix(int part) { return "p" + std::to_string(part) + "-"; }

// ETags come back the way the client read the header: quoted, maybe weak.
std::string normalize_etag(std::string etag) {
  // For example, W/"3F9A" loses the W/ and the quotes and becomes 3f9a. Only A to F are lowered.
  if (etag.rfind("W/", 0) == 0) etag.erase(0, 2);
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"')
    etag = etag.substr(1, etag.size() - 2);
  for (char& c : etag) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return etag;
}

bool make_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  ::chmod(dir.c_str(), 0700);
  return true;
}

bool has_file_with_prefix(const fs::path& dir, const std::string& prefix) {
  std::error_code ec;
  // The loop stops quietly at the first directory error and answers false.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Calls visit(key, path) for each entry <owner>/<name> under `root` whose
// modification time is before `cutoff` (Unix seconds). An unreadable owner
// folder skips only that owner. Every part or body written renames a file
// into an upload's folder, which moves the folder's time.
template <typename Visit>
void for_each_older(const fs::path& root, std::int64_t cutoff, Visit&& visit) {
  const fs::directory_iterator end;
  std::error_code owners_ec;
  for (fs::directory_iterator owner(root, owners_ec); !owners_ec && owner != end;
       owner.increment(owners_ec)) {
    std::error_code entries_ec;
    for (fs::directory_iterator entry(owner->path(), entries_ec); !entries_ec && entry != end;
         entry.increment(entries_ec)) {
      struct stat st {};
      // With now 1000 and idle 600 the cutoff is 400: an entry last changed at 399 is visited, one
      // at 400 is not. Entries that vanish before stat are skipped.
      if (::stat(entry->path().c_str(), &st) != 0 || st.st_mtime >= cutoff) continue;
      visit(owner->path().filename().string() + "/" + entry->path().filename().string(),
            entry->path());
    }
  }
}

// Fills `sink` through `move` and keeps it as the single body (part 0) or
// that part of the upload in `dir`; answers its ETag.
Result<std::string> keep_body(BodySink& sink, const BodySink::Mover& move, int part,
                              const fs::path& dir) {
  if (!sink.fill(move)) return *sink.failure();
  auto etag = sink.finish();
  if (!etag) return etag;
  // Part 0 means a single upload, stored as 'body'. A part lands as p<n>-<etag>, so a part sent
  // twice keeps both copies until completion picks one by ETag.
  const auto target = part != 0 ? dir / (part_prefix(part) + etag.value()) : dir / kSingleBody;
  if (!sink.commit(target)) {
    // ENOENT on rename means the upload folder vanished meanwhile, for example because it was
    // completed, aborted or swept.
    if (errno == ENOENT) return not_found("Upload not found");
    return disk_failure("rename", errno);
  }
  return etag;
}

}  // namespace

ObjectStore::ObjectStore(StorageConfig config, UrlSigner signer)
    : config_(std::move(config)),
      signer_(std::move(signer)),
      objects_(config_.root / "objects"),
      uploads_(config_.root / "uploads") {}

std::int64_t ObjectStore::now() const {
  return clock::unix_seconds(config_.clock ? config_.clock() : std::chrono::system_clock::now());
}

fs::path ObjectStore::object_path(const KeyParts& key) const {
  return objects_ / key.owner / key.object_id;
}

fs::path ObjectStore::upload_dir(const KeyParts& key) const {
  return uploads_ / key.owner / key.object_id;
}

std::optional<UploadMeta> ObjectStore::read_meta(const fs::path& dir) const {
  const auto text = read_small_file(dir / kMetaName);
  if (!text) return std::nullopt;
  return parse_upload_meta(*text);
}

std::string ObjectStore::url_for(const SignedFields& fields) const {
  auto base = config_.public_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/storage/" + fields.key + "?" + signer_.query(fields);
}

Result<UploadGrant> ObjectStore::request_upload(const std::string& owner, std::uint64_t size) {
  if (!is_valid_owner(owner)) return invalid("Invalid storage owner");
  if (size == 0) return invalid("That file is empty");
  // Part size 0 marks a single upload; a body up to single_max goes in one PUT.
  UploadMeta meta{random_id(), size, size <= config_.single_max ? 0 : config_.part_size};
  if (meta.multipart() && meta.part_count() > kMaxParts) {
    return invalid("File is too large for the storage part size");
  }
  const KeyParts key{owner, random_id()};
  const auto dir = upload_dir(key);
  // The owner folder may already exist. The upload folder itself is made with mkdir, so an
  // existing one fails instead of being reused.
  if (!make_private_dir(dir.parent_path())) return disk_failure("folder creation", errno);
  if (::mkdir(dir.c_str(), 0700) != 0) return disk_failure("folder creation", errno);
  if (!write_file_atomically(dir / kMetaName, format_upload_meta(meta))) {
    const int err = errno;
    std::error_code ec;
    // A failed metadata write removes the new upload folder so it is not left behind empty.
    fs::remove_all(dir, ec);
    return disk_failure("write", err);
  }
  const auto key_text = key.owner + "/" + key.object_id;
  if (meta.multipart()) {
    return UploadGrant{MultipartGrant{key_text, meta.upload_id, meta.part_size, meta.part_count()}};
  }
  const SignedFields put{.method = "PUT",
                         .key = key_text,
                         .upload_id = meta.upload_id,
                         .length = size,
                         .expires = now() + kPutUrlLifetime.count()};
  return UploadGrant{SingleGrant{
      key_text, url_for(put), {{"Content-Type", "application/octet-stream"}}, meta.upload_id}};
}

Result<std::vector<PartUrl>> ObjectStore::part_urls(const std::string& key,
                                                    const std::string& upload_id,
                                                    std::uint64_t size,
                                                    const std::vector<int>& part_numbers) {
  const auto parts = parse_key(key);
  if (!parts) return not_found("Upload not found");
  const auto meta = read_meta(upload_dir(*parts));
  // Missing or unreadable metadata, a single upload and a wrong upload id all answer the same 404.
  if (!meta || !meta->multipart() || meta->upload_id != upload_id)
    return not_found("Upload not found");
  if (size != meta->size) return invalid("Size does not match the upload");
  const auto expires = now() + kPutUrlLifetime.count();
  std::vector<PartUrl> urls;
  urls.reserve(part_numbers.size());
  for (int n : part_numbers) {
    const auto length = meta->part_length(n);
    // A length of 0 is taken to mean the number lies outside the upload, and one bad number
    // refuses the whole list.
    if (length == 0) return invalid("Part " + std::to_string(n) + " is not part of this upload");
    const SignedFields put{.method = "PUT",
                           .key = key,
                           .upload_id = upload_id,
                           .part = n,
                           .length = length,
                           .expires = expires};
    urls.push_back({n, url_for(put)});
  }
  return urls;
}

Result<std::uint64_t> ObjectStore::complete(const std::string& key,
                                            const std::optional<std::string>& upload_id,
                                            const std::vector<CompletedPart>& parts) {
  const auto key_parts = parse_key(key);
  if (!key_parts) return not_found("Upload not found");
  {
    std::lock_guard lock(mu_);
    // insert reports false when the key is already present, so a concurrent completion of the same
    // key gets 409 without waiting.
    if (!completing_.insert(key).second) {
      return ApiError{409, "This upload is already being completed", "conflict"};
    }
  }
  const auto dir = upload_dir(*key_parts);
  const auto meta = read_meta(dir);
  // Starts as 404, so missing metadata, or a multipart upload id that does not match, ends here.
  Result<std::uint64_t> result = not_found("Upload not found");
  if (meta && !meta->multipart()) {
    result = upload_id ? invalid("This upload is not multipart")
                       : complete_single(*key_parts, dir, *meta);
  } else if (meta && upload_id == meta->upload_id) {
    result = complete_multipart(*key_parts, dir, *meta, parts);
  } else if (meta && !upload_id) {
    result = invalid("uploadId is required for a multipart upload");
  }
  // The key is released on every path, failures included, so a later attempt can try again.
  std::lock_guard lock(mu_);
  completing_.erase(key);
  return result;
}

Result<std::uint64_t> ObjectStore::complete_single(const KeyParts& key, const fs::path& dir,
                                                   const UploadMeta& meta) {
  const auto body = dir / kSingleBody;
  const auto size = regular_file_size(body);
  // nullopt for a missing body separates 'not uploaded' from 'wrong size'.
  if (!size) return invalid("The file has not been uploaded");
  if (*size != meta.size) return invalid("The uploaded file has the wrong size");
  if (auto error = publish(key, body, dir)) return *error;
  return meta.size;
}

Result<std::uint64_t> ObjectStore::complete_multipart(const KeyParts& key, const fs::path& dir,
                                                      const UploadMeta& meta,
                                                      const std::vector<CompletedPart>& parts) {
  const auto count = meta.part_count();
  std::map<int, std::string> etags;
  for (const auto& part : parts) {
    if (meta.part_length(part.part_number) == 0) {
      return invalid("Part " + std::to_string(part.part_number) + " is not part of this upload");
    }
    // Duplicates are refused before any file is looked at. ETags are normalized first, so the file
    // lookup below sees bare ids.
    if (!etags.emplace(part.part_number, normalize_etag(part.etag)).second) {
      return invalid("Part " + std::to_string(part.part_number) + " is listed twice");
    }
  }
  std::vector<fs::path> files;
  std::uint64_t total = 0;
  // Every number from 1 to part_count must be listed; numbers outside the upload were already
  // refused above.
  for (int n = 1; static_cast<std::uint64_t>(n) <= count; ++n) {
    const auto it = etags.find(n);
    const auto name = std::to_string(n);
    if (it == etags.end()) return invalid("Part " + name + " is missing");
    auto file = dir / (part_prefix(n) + it->second);
    // Only an ETag accepted by is_valid_id becomes part of a path; any other counts as absent.
    const auto size = is_valid_id(it->second) ? regular_file_size(file) : std::nullopt;
    if (!size) {
      // If some p<n>- file exists, the client named the wrong ETag; otherwise the part was never
      // sent.
      return invalid(has_file_with_prefix(dir, part_prefix(n))
                         ? "ETag of part " + name + " does not match"
                         : "Part " + name + " has not been uploaded");
    }
    total += *size;
    files.push_back(std::move(file));
  }
  // For example, part sizes 8, 8 and 3 for a 20-byte upload add up to 19 and are refused with both
  // numbers in the message.
  if (total != meta.size) {
    return invalid("Parts add up to " + std::to_string(total) + " bytes, not " +
                   std::to_string(meta.size));
  }

  // Joined in the kernel (or through a bounded buffer), never in memory.
  const auto assembled = dir / ("assembling-" + random_id() + ".tmp");
  {
    UniqueFd out(::open(assembled.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) return disk_failure("write", errno);
    for (const auto& file : files) {
      UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
      if (!in.valid() || !append_file(out.get(), in.get())) {
        const int err = errno;
        ::unlink(assembled.c_str());
        return disk_failure("write", err);
      }
    }
  }
  if (auto error = publish(key, assembled, dir)) {
    ::unlink(assembled.c_str());
    return *error;
  }
  return meta.size;
}

// Renames the finished object into place and drops the upload's folder.
// Parts live in the page cache only; the object goes to the disk here,
// since once completion answers, a clip stands for these bytes and a power
// cut must not take them away.
std::optional<ApiError> ObjectStore::publish(const KeyParts& key, const fs::path& file,
                                             const fs::path& dir) {
  const auto target = object_path(key);
  if (!make_private_dir(target.parent_path())) return disk_failure("folder creation", errno);
  // Flushing the file before the rename and the folder after it makes both the bytes and the new
  // name durable before success is answered.
  if (!sync_to_disk(file)) return disk_failure("flush", errno);
  if (::rename(file.c_str(), target.c_str()) != 0) return disk_failure("rename", errno);
  if (!sync_to_disk(target.parent_path())) return disk_failure("flush", errno);
  std::error_code ec;
  // Removal errors are ignored; a leftover folder can later fall to sweep_stale_uploads once it is
  // old enough.
  fs::remove_all(dir, ec);
  return std::nullopt;
}

void ObjectStore::abort(const std::string& key, const std::string& upload_id) {
  const auto parts = parse_key(key);
  if (!parts) return;
  const auto dir = upload_dir(*parts);
  const auto meta = read_meta(dir);
  // Unparseable keys and mismatched upload ids are ignored silently, so abort reports nothing
  // either way.
  if (!meta || meta->upload_id != upload_id) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

Result<FileLink> ObjectStore::file_url(const std::string& key, Disposition disposition,
                                       const std::string& file_name,
                                       const std::string& content_type) {
  const auto parts = parse_key(key);
  // Only a key naming an existing regular object file gets a URL.
  if (!parts || !regular_file_size(object_path(*parts))) return not_found("File not found");
  const auto expires = now() + kGetUrlLifetime.count();
  const SignedFields get{.method = "GET",
                         .key = key,
                         .expires = expires,
                         .disposition = std::string(name_of(kDispositionNames, disposition)),
                         .file_name = file_name,
                         .content_type = safe_media_type(content_type)};
  // The expiry shown in the link is the same second count signed into the URL, formatted at
  // seconds precision.
  const clock::TimePoint expiry{std::chrono::seconds(expires)};
  return FileLink{url_for(get), clock::format_iso(expiry, clock::Precision::kSeconds)};
}

void ObjectStore::remove(const std::string& key) {
  const auto parts = parse_key(key);
  if (!parts) return;
  ::unlink(object_path(*parts).c_str());
  std::error_code ec;
  fs::remove_all(upload_dir(*parts), ec);
}

std::size_t ObjectStore::sweep_stale_uploads(std::chrono::seconds idle) {
  std::size_t swept = 0;
  for_each_older(uploads_, now() - idle.count(),
                 [&](const std::string& key, const fs::path& upload) {
                   std::lock_guard lock(mu_);
                   // Folders whose key is being completed are skipped. mu_ is the same lock
                   // complete holds when it inserts and erases the key.
                   if (completing_.count(key) != 0) return;
                   std::error_code ec;
                   fs::remove_all(upload, ec);
                   if (!ec) ++swept;
                 });
  return swept;
}

std::size_t ObjectStore::sweep_orphans(const std::function<bool(const std::string& key)>& named,
                                       std::chrono::seconds age) {
  std::size_t swept = 0;
  for_each_older(objects_, now() - age.count(),
                 [&](const std::string& key, const fs::path& object) {
                   // Entries whose names do not parse as keys are left alone, as are keys for
                   // which named answers true.
                   if (!parse_key(key) || named(key)) return;
                   if (::unlink(object.c_str()) == 0) ++swept;
                 });
  return swept;
}

Result<SignedFields> ObjectStore::check_url(const PresentedUrl& url) const {
  // kBadSignature falls out of the switch to the shared 403 below.
  switch (signer_.verify(url.fields, url.signature, now())) {
    case UrlCheck::kOk:
      return url.fields;
    case UrlCheck::kExpired:
      return ApiError{403, "This storage URL has expired", "url_expired"};
    case UrlCheck::kBadSignature:
      break;
  }
  return ApiError{403, "Storage URL signature does not match", "bad_signature"};
}

ObjectStore::Received ObjectStore::receive(const Incoming& incoming, const BodySink::Mover& move) {
  const auto parts = parse_key(incoming.key);
  if (!parts) return {not_found("Upload not found")};
  const auto dir = upload_dir(*parts);
  const auto meta = read_meta(dir);
  if (!meta || meta->upload_id != incoming.upload_id) return {not_found("Upload not found")};
  // The URL's signed length must equal part_length for its part, and a zero length is refused
  // either way.
  if (meta->part_length(incoming.part) != incoming.length || incoming.length == 0) {
    return {invalid("This URL does not fit the upload")};
  }
  auto sink = BodySink::open(dir, incoming.length);
  if (!sink) return {sink.error()};
  // A single upload is stored as part 0, whatever part the URL carried.
  return {keep_body(*sink.value(), move, meta->multipart() ? incoming.part : 0, dir), true};
}

Result<ObjectStore::StoredObject> ObjectStore::open_object(const std::string& key) const {
  const auto parts = parse_key(key);
  if (!parts) return not_found("File not found");
  UniqueFd file(::open(object_path(*parts).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // The size comes from fstat on the opened descriptor, so it describes the very file being served
  // even if the name is replaced afterwards.
  if (!file.valid() || ::fstat(file.get(), &st) != 0) return not_found("File not found");
  return StoredObject{std::move(file), static_cast<std::uint64_t>(st.st_size)};
}

Result<std::unique_ptr<ObjectStore>> ObjectStore::open(StorageConfig config) {
  // The config is checked before any folder is made: the part size must be a positive multiple of
  // kPartSizeUnit.
  if (config.part_size == 0 || config.part_size % kPartSizeUnit != 0) {
    return ApiError{500,
                    "Part size must be a multiple of " + std::to_string(kPartSizeUnit) + " bytes",
                    "storage_config"};
  }
  if (config.single_max == 0)
    return ApiError{500, "Single upload limit must be positive", "storage_config"};
  if (config.public_url.rfind("http://", 0) != 0 && config.public_url.rfind("https://", 0) != 0) {
    return ApiError{500, "Public URL must start with http:// or https://", "storage_config"};
  }
  // root, objects and uploads are created and set to owner-only before the signing key is loaded
  // or created beside them.
  for (const auto& dir : {config.root, config.root / "objects", config.root / "uploads"}) {
    if (!make_private_dir(dir)) return disk_failure("folder creation for " + dir.string(), errno);
  }
  auto signer = UrlSigner::load_or_create(config.root / "signing.key");
  if (!signer) return signer.error();
  return std::unique_ptr<ObjectStore>(
      new ObjectStore(std::move(config), std::move(signer).value()));
}

}  // namespace vemtra::service::storage
