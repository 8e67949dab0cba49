// Inside of ObjectStore, shared by the API-facing operations
// (object_store.cc) and the HTTP routes (storage_routes.cc).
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

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "object_store.h"
#include "storage_key.h"
#include "upload_meta.h"
#include "url_signer.h"

namespace httplib {
class Server;
}

namespace vemtra::service::storage {

class BodySink;

// Thread-safe, like ObjectStore.
class ObjectStore::Impl {
 public:
  Impl(StorageConfig config, UrlSigner signer);

  StoreResult<UploadGrant> request_upload(const std::string& owner, std::uint64_t size);
  StoreResult<std::vector<PartUrl>> part_urls(const std::string& key, const std::string& upload_id,
                                              std::uint64_t size,
                                              const std::vector<int>& part_numbers);
  StoreResult<std::uint64_t> complete(const std::string& key,
                                      const std::optional<std::string>& upload_id,
                                      const std::vector<CompletedPart>& parts);
  void abort(const std::string& key, const std::string& upload_id);
  StoreResult<FileLink> file_url(const std::string& key, const std::string& disposition,
                                 const std::string& file_name, const std::string& content_type);
  void remove(const std::string& key);

  // For the routes.
  std::int64_t now() const;
  const UrlSigner& signer() const { return signer_; }
  std::filesystem::path object_path(const KeyParts& key) const;

  // Where a PUT whose URL verified may write: the upload's folder, once its
  // pending upload is found to match the URL's upload id, part and length.
  struct PutPlace {
    std::filesystem::path dir;
    std::filesystem::path final_name_prefix;  // + etag for parts; whole name for a single body
    bool multipart = false;
  };
  StoreResult<PutPlace> put_place(const SignedFields& url) const;
  // Moves a finished body into its place; answers its ETag or the failure.
  StoreResult<std::string> keep_body(const PutPlace& place, BodySink& sink) const;

 private:
  std::filesystem::path upload_dir(const KeyParts& key) const;
  std::optional<UploadMeta> read_meta(const std::filesystem::path& dir) const;
  std::string url_for(const SignedFields& fields) const;
  StoreResult<std::uint64_t> complete_single(const KeyParts& key, const std::filesystem::path& dir,
                                             const UploadMeta& meta);
  StoreResult<std::uint64_t> complete_multipart(const KeyParts& key,
                                                const std::filesystem::path& dir,
                                                const UploadMeta& meta,
                                                const std::vector<CompletedPart>& parts);
  std::optional<StoreError> publish(const KeyParts& key, const std::filesystem::path& file,
                                    const std::filesystem::path& dir);

  const StorageConfig config_;
  const UrlSigner signer_;
  const std::filesystem::path objects_;
  const std::filesystem::path uploads_;

  std::mutex mu_;
  std::set<std::string> completing_;  // GUARDED_BY(mu_): keys whose completion runs
};

void mount_storage_routes(httplib::Server& server, ObjectStore::Impl& store);

}  // namespace vemtra::service::storage
