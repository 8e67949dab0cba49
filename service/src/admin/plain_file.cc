#include "admin/plain_file.h"

#include <httplib.h>

#include <fstream>
#include <thread>
#include <variant>
#include <vector>

#include "http/server.h"
#include "storage/object_store.h"

namespace vemtra::service::admin {
namespace {

constexpr std::size_t kCopyBlock = 256 * 1024;
constexpr std::size_t kPartsPerRequest = 100;

// PUTs bytes [offset, offset + length) of the file to a signed URL and
// answers the ETag.
Result<std::string> put_range(const std::string& url, const std::filesystem::path& file, std::uint64_t offset,
                              std::uint64_t length, const std::map<std::string, std::string>& extra) {
  const auto path_start = url.find('/', url.find("://") + 3);
  httplib::Client client(url.substr(0, path_start));
  httplib::Headers headers(extra.begin(), extra.end());
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<char> block(kCopyBlock);
  const auto content_type = extra.count("Content-Type") != 0 ? extra.at("Content-Type") : "application/octet-stream";
  headers.erase("Content-Type");
  auto res = client.Put(
      url.substr(path_start), headers, length,
      [&](std::size_t, std::size_t, httplib::DataSink& sink) {
        const auto want = std::min<std::size_t>(block.size(), length);
        in.read(block.data(), static_cast<std::streamsize>(want));
        if (in.gcount() <= 0) return false;
        length -= static_cast<std::uint64_t>(in.gcount());
        return sink.write(block.data(), static_cast<std::size_t>(in.gcount()));
      },
      content_type);
  if (!res || res->status < 200 || res->status > 299) {
    return ApiError{500, "Storing the file failed (" + (res ? std::to_string(res->status) : std::string("no answer")) + ")",
                    "internal"};
  }
  return res->get_header_value("ETag");
}

}  // namespace

Result<StoredFile> store_plain_file(const std::filesystem::path& data, const std::filesystem::path& file,
                                    const std::string& owner) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return bad_request("cannot read " + file.string() + ": " + ec.message());
  if (size == 0) return bad_request(file.string() + " is empty");

  http::Server loopback;
  const int port = loopback.bind_to_any_port("127.0.0.1");
  if (port <= 0) return ApiError{500, "cannot open a loopback port", "internal"};
  storage::StorageConfig config;
  config.root = data / "storage";
  config.public_url = "http://127.0.0.1:" + std::to_string(port);
  auto opened = storage::ObjectStore::open(config);
  if (!opened) return opened.error();
  auto& store = *opened.value();
  store.mount(loopback);
  std::thread serving([&] { loopback.listen_after_bind(); });
  struct Stop {
    http::Server& server;
    std::thread& thread;
    ~Stop() {
      server.shut_down();
      thread.join();
    }
  } stop{loopback, serving};

  auto grant = store.request_upload(owner, size);
  if (!grant) return grant.error();
  if (const auto* single = std::get_if<storage::SingleGrant>(&grant.value())) {
    auto etag = put_range(single->url, file, 0, size, single->headers);
    if (!etag) return etag.error();
    auto done = store.complete(single->key, std::nullopt, {});
    if (!done) return done.error();
    return StoredFile{single->key, done.value()};
  }
  const auto& multi = std::get<storage::MultipartGrant>(grant.value());
  std::vector<storage::CompletedPart> parts;
  for (std::uint64_t first = 1; first <= multi.part_count; first += kPartsPerRequest) {
    std::vector<int> numbers;
    for (auto n = first; n < first + kPartsPerRequest && n <= multi.part_count; ++n) numbers.push_back(static_cast<int>(n));
    auto urls = store.part_urls(multi.key, multi.upload_id, size, numbers);
    if (!urls) return urls.error();
    for (const auto& part : urls.value()) {
      const auto offset = static_cast<std::uint64_t>(part.part_number - 1) * multi.part_size;
      auto etag = put_range(part.url, file, offset, std::min(multi.part_size, size - offset), {});
      if (!etag) {
        store.abort(multi.key, multi.upload_id);
        return etag.error();
      }
      parts.push_back(storage::CompletedPart{part.part_number, *etag});
    }
  }
  auto done = store.complete(multi.key, multi.upload_id, parts);
  if (!done) return done.error();
  return StoredFile{multi.key, done.value()};
}

}  // namespace vemtra::service::admin
