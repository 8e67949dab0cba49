/*
 * Copies a local file into the object store through the store's ordinary upload grants.
 * store_plain_file asks for a grant sized to the file, then feeds either the whole body or each
 * numbered part from one open descriptor through store_range, and completes the upload with the
 * ETags it gathered. store_range gives the store a copy callback that reads blocks at rising
 * offsets and writes them to the store's output. A failed multipart part aborts the upload before
 * the error is returned.
 */
#include "admin/plain_file.h"

#include <fcntl.h>

#include <variant>
#include <vector>

#include "common/posix_file.h"
#include "storage/object_store.h"

namespace vemtra::service::admin {
namespace {

// 256 KiB per read bounds memory whatever the file size.
constexpr std::size_t kCopyBlock = std::size_t{256} * 1024;

// Stores bytes [offset, offset + length) of the open file as the body (or
// part) of an upload; answers the ETag.
Result<std::string> store_range(storage::ObjectStore& store,
                                const storage::ObjectStore::Incoming& incoming, int file,
                                std::uint64_t offset) {
  std::vector<std::uint8_t> block(kCopyBlock);
  // The store calls this with its output descriptor and the byte count it wants, and gets back the
  // count copied. A read that returns zero or less ends the loop early. A write failure is passed
  // back through file_error.
  const auto copy = [&](int out, std::uint64_t want, int& file_error) -> std::uint64_t {
    std::uint64_t done = 0;
    while (done < want) {
      const auto take =
          static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), want - done));
      const auto got = pread_full(file, block.data(), take, offset);
      if (got <= 0) break;
      const int err = write_all(out, {block.data(), static_cast<std::size_t>(got)});
      if (err != 0) {
        file_error = err;
        break;
      }
      // `offset` is this function's own parameter, captured by reference, so advancing it makes
      // the next pread continue where this one stopped.
      offset += static_cast<std::uint64_t>(got);
      done += static_cast<std::uint64_t>(got);
    }
    return done;
  };
  return store.receive(incoming, copy).etag;
}

}  // namespace

Result<StoredFile> store_plain_file(const std::filesystem::path& data,
                                    const std::filesystem::path& file, const std::string& owner) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return bad_request("cannot read " + file.string() + ": " + ec.message());
  // An empty file is refused before any grant is requested.
  if (size == 0) return bad_request(file.string() + " is empty");
  UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return bad_request("cannot read " + file.string());

  storage::StorageConfig config;
  config.root = data / "storage";
  // No URL made here leaves this process.
  config.public_url = "http://127.0.0.1";
  auto opened = storage::ObjectStore::open(config);
  if (!opened) return opened.error();
  auto& store = *opened.value();

  // The store decides from the size whether the grant is a single upload or a multipart one.
  auto grant = store.request_upload(owner, size);
  if (!grant) return grant.error();
  if (const auto* single = std::get_if<storage::SingleGrant>(&grant.value())) {
    // A single upload is part 0 and covers the whole file from offset 0.
    auto etag = store_range(store, {single->key, single->upload_id, 0, size}, in.get(), 0);
    if (!etag) return etag.error();
    auto done = store.complete(single->key, std::nullopt, {});
    if (!done) return done.error();
    return StoredFile{single->key, done.value()};
  }
  const auto& multi = std::get<storage::MultipartGrant>(grant.value());
  std::vector<storage::CompletedPart> parts;
  for (std::uint64_t number = 1; number <= multi.part_count; ++number) {
    // For example, with a part size of 8 MiB, a 20 MiB file and a part count of 3, part 3 starts
    // at 16 MiB and min(8, 20 - 16) gives it 4 MiB.
    const auto offset = (number - 1) * multi.part_size;
    const auto length = std::min(multi.part_size, size - offset);
    auto etag = store_range(store, {multi.key, multi.upload_id, static_cast<int>(number), length},
                            in.get(), offset);
    if (!etag) {
      // Aborting keeps the parts already stored from being left behind in an unfinished upload.
      store.abort(multi.key, multi.upload_id);
      return etag.error();
    }
    // Part numbers start at 1 and follow file order, matching the offsets above.
    parts.push_back(storage::CompletedPart{static_cast<int>(number), *etag});
  }
  auto done = store.complete(multi.key, multi.upload_id, parts);
  if (!done) return done.error();
  return StoredFile{multi.key, done.value()};
}

}  // namespace vemtra::service::admin
