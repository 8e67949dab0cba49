// Bodies are moved from the socket to a BodySink's file in the kernel on
// the way in, and read from the file in blocks on the way out.
#include "storage_routes.h"

#include <memory>

#include "common/posix_file.h"
#include "http/body_reader.h"
#include "http/error_reply.h"
#include "http_fields.h"

namespace vemtra::service::storage {
namespace {

constexpr const char* kKeyPattern = R"(/storage/([A-Za-z0-9_-]{1,64}/[0-9a-f]{32}))";
constexpr std::uint64_t kDrainLimit = 64ull << 20;

void set_if_absent(http::Response& res, const char* name, const char* value) {
  if (!res.has_header(name)) res.set_header(name, value);
}

// The Client runs in a web view whose origin is the host's own scheme. The
// URLs are their own credential (no cookies), so any origin may use them.
void add_cors(http::Response& res) {
  set_if_absent(res, "Access-Control-Allow-Origin", "*");
  set_if_absent(res, "Access-Control-Expose-Headers",
                "ETag, Content-Length, Content-Range, Content-Disposition");
}

// A refusal decided before the body was read. Clients send the whole body
// before they read the answer, so a body of ordinary part size is read and
// dropped first: the client then sees the refusal (a 403 is final, a lost
// connection would be retried). Anything larger is cut off by closing.
void refuse_unread(http::Response& res, http::BodyReader& body, const ApiError& error) {
  if (!body.discard_rest(kDrainLimit)) res.close = true;
  http::send_error(res, error);
}

Result<SignedFields> checked_url(const ObjectStore& store, const http::Request& req,
                                 const std::string& method) {
  const auto presented = read_presented_url(method, req.matches[1], [&req](const char* name) {
    return req.has_param(name) ? std::optional<std::string>(req.param(name)) : std::nullopt;
  });
  if (!presented) return ApiError{403, "Invalid storage URL", "bad_signature"};
  return store.check_url(*presented);
}

void handle_put(ObjectStore& store, const http::Request& req, http::Response& res,
                http::BodyReader& body) {
  add_cors(res);
  const auto url = checked_url(store, req, "PUT");
  if (!url) return refuse_unread(res, body, url.error());
  if (!body.length()) {
    return refuse_unread(res, body,
                         {411, "Send the body with a Content-Length", "length_required"});
  }
  if (*body.length() != url->length) {
    return refuse_unread(
        res, body, {400, "Content-Length does not match the signed length", "length_mismatch"});
  }
  const auto [etag, body_read] =
      store.receive({url->key, url->upload_id, url->part, url->length},
                    [&body](int fd, std::uint64_t want, int& file_error) {
                      return body.move_to_file(fd, want, file_error);
                    });
  if (!etag && !body_read) return refuse_unread(res, body, etag.error());
  // A body cut short leaves bytes unread: the BodyReader closes then.
  if (!etag) return http::send_error(res, etag.error());
  res.status = 200;
  res.set_header("ETag", "\"" + etag.value() + "\"");
}

void handle_get(const ObjectStore& store, const http::Request& req, http::Response& res) {
  add_cors(res);
  const auto url = checked_url(store, req, "GET");
  if (!url) return http::send_error(res, url.error());
  auto opened = store.open_object(url->key);
  if (!opened) return http::send_error(res, opened.error());
  const auto size = opened->size;
  auto file = std::make_shared<UniqueFd>(std::move(opened->file));

  res.set_header("Content-Disposition", content_disposition(url->disposition, url->file_name));
  res.set_header("Accept-Ranges", "bytes");
  // Stored bytes are the uploader's: never let a browser run them as a page
  // of this origin.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  res.set_header("Content-Type", safe_media_type(url->content_type));

  RangeRequest range;
  if (req.has_header("Range")) range = parse_range(req.header("Range"), size);
  if (range.kind == RangeRequest::Kind::kUnsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  std::uint64_t first = 0;
  std::uint64_t length = size;
  res.status = 200;
  if (range.kind == RangeRequest::Kind::kPart) {
    first = range.first;
    length = range.last - range.first + 1;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size));
  }
  res.stream_length = length;
  res.stream = [file, first](std::uint64_t offset, char* out, std::size_t want) -> long {
    return pread_full(file->get(), out, want, first + offset);
  };
}

void handle_preflight(const http::Request&, http::Response& res) {
  add_cors(res);
  set_if_absent(res, "Access-Control-Allow-Methods", "GET, HEAD, PUT, OPTIONS");
  set_if_absent(res, "Access-Control-Allow-Headers", "Content-Type, Range");
  set_if_absent(res, "Access-Control-Max-Age", "600");
  res.status = 204;
}

}  // namespace

void mount_storage_routes(http::Router& router, ObjectStore& store) {
  router.add("OPTIONS", R"(/storage/.*)", handle_preflight);
  router.add_streaming("PUT", kKeyPattern,
                       [&store](const http::Request& req, http::Response& res,
                                http::BodyReader& body) { handle_put(store, req, res, body); });
  router.add("GET", kKeyPattern, [&store](const http::Request& req, http::Response& res) {
    handle_get(store, req, res);
  });
}

}  // namespace vemtra::service::storage
