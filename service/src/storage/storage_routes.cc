// The storage routes: PUT of single bodies and parts, GET and HEAD of
// objects, and CORS preflight. Bodies are moved from the socket to a
// BodySink's file in the kernel on the way in, and read from the file in
// blocks on the way out.
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "body_sink.h"
#include "file_io.h"
#include "http/body_reader.h"
#include "http/error_reply.h"
#include "http/server.h"
#include "http_fields.h"
#include "object_store.h"

namespace vemtra::service::storage {
namespace {

constexpr const char* kKeyPattern = R"(/storage/([A-Za-z0-9_-]{1,64}/[0-9a-f]{32}))";
constexpr std::size_t kReadBlock = 256 * 1024;
constexpr std::uint64_t kDrainLimit = 64ull << 20;

void set_if_absent(httplib::Response& res, const char* name, const char* value) {
  if (!res.has_header(name)) res.set_header(name, value);
}

// The Client runs in a web view whose origin is the host's own scheme. The
// URLs are their own credential (no cookies), so any origin may use them.
void add_cors(httplib::Response& res) {
  set_if_absent(res, "Access-Control-Allow-Origin", "*");
  set_if_absent(res, "Access-Control-Expose-Headers",
                "ETag, Content-Length, Content-Range, Content-Disposition");
}

// A refusal decided before the body was read. Clients send the whole body
// before they read the answer, so a body of ordinary part size is read and
// dropped first: the client then sees the refusal (a 403 is final, a lost
// connection would be retried). Anything larger is cut off by closing.
void refuse_unread(httplib::Response& res, http::BodyReader& body, const ApiError& error) {
  if (!body.discard_rest(kDrainLimit)) res.set_header("Connection", "close");
  http::send_error(res, error);
}

Result<SignedFields> checked_url(const ObjectStore& store, const httplib::Request& req,
                                 const std::string& method) {
  const auto presented = read_presented_url(method, req.matches[1].str(), [&req](const char* name) {
    return req.has_param(name) ? std::optional<std::string>(req.get_param_value(name))
                               : std::nullopt;
  });
  if (!presented) return ApiError{403, "Invalid storage URL", "bad_signature"};
  switch (store.signer().verify(presented->fields, presented->signature, store.now())) {
    case UrlCheck::kOk:
      return presented->fields;
    case UrlCheck::kExpired:
      return ApiError{403, "This storage URL has expired", "url_expired"};
    case UrlCheck::kBadSignature:
      break;
  }
  return ApiError{403, "Storage URL signature does not match", "bad_signature"};
}

void handle_put(ObjectStore& store, const httplib::Request& req, httplib::Response& res,
                http::BodyReader& body) {
  add_cors(res);
  const auto url = checked_url(store, req, "PUT");
  if (!url) return refuse_unread(res, body, url.error());
  if (!body.length()) {
    return refuse_unread(
        res, body, {411, "Send the body with a Content-Length", "length_required"});
  }
  if (*body.length() != url->length) {
    return refuse_unread(
        res, body, {400, "Content-Length does not match the signed length", "length_mismatch"});
  }
  const auto place = store.put_place(url.value());
  if (!place) return refuse_unread(res, body, place.error());
  auto sink = BodySink::open(place->dir, url->length);
  if (!sink) return refuse_unread(res, body, sink.error());

  const bool filled = sink.value()->fill([&body](int fd, std::uint64_t want, int& file_error) {
    return body.move_to_file(fd, want, file_error);
  });
  if (!filled) {
    res.set_header("Connection", "close");
    return http::send_error(res, *sink.value()->failure());
  }
  const auto etag = store.keep_body(place.value(), *sink.value());
  if (!etag) return http::send_error(res, etag.error());
  res.status = 200;
  res.set_header("ETag", "\"" + etag.value() + "\"");
}

void handle_get(const ObjectStore& store, const httplib::Request& req, httplib::Response& res) {
  add_cors(res);
  // We answer Range ourselves (single ranges, 416 when unsatisfiable); left
  // in place, the HTTP layer would cut the provided bytes a second time.
  const_cast<httplib::Request&>(req).ranges.clear();

  const auto url = checked_url(store, req, "GET");
  if (!url) return http::send_error(res, url.error());
  const auto key = parse_key(url->key);
  if (!key) return http::send_error(res, {404, "File not found", "not_found"});
  auto file =
      std::make_shared<FileHandle>(::open(store.object_path(*key).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!*file || ::fstat(file->get(), &st) != 0)
    return http::send_error(res, {404, "File not found", "not_found"});
  const auto size = static_cast<std::uint64_t>(st.st_size);

  res.set_header("Content-Disposition", content_disposition(url->disposition, url->file_name));
  res.set_header("Accept-Ranges", "bytes");
  // Stored bytes are the uploader's: never let a browser run them as a page
  // of this origin.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");

  RangeRequest range;
  if (req.has_header("Range")) range = parse_range(req.get_header_value("Range"), size);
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
  const auto content_type = safe_media_type(url->content_type);
  if (length == 0) return res.set_content("", content_type.c_str());
  auto buffer = std::make_shared<std::vector<char>>(
      static_cast<std::size_t>(std::min<std::uint64_t>(kReadBlock, length)));
  res.set_content_provider(
      static_cast<std::size_t>(length), content_type.c_str(),
      [file, buffer, first](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
        const auto take = std::min(want, buffer->size());
        const auto got = pread_full(file->get(), buffer->data(), take, first + offset);
        // A file cut short under us ends the answer rather than padding it.
        if (got <= 0) return false;
        return sink.write(buffer->data(), static_cast<std::size_t>(got));
      });
}

void handle_preflight(const httplib::Request&, httplib::Response& res) {
  add_cors(res);
  set_if_absent(res, "Access-Control-Allow-Methods", "GET, HEAD, PUT, OPTIONS");
  set_if_absent(res, "Access-Control-Allow-Headers", "Content-Type, Range");
  set_if_absent(res, "Access-Control-Max-Age", "600");
  res.status = 204;
}

}  // namespace

void ObjectStore::mount(http::Server& server) {
  server.Options(R"(/storage/.*)", handle_preflight);
  server.put_streaming(kKeyPattern, [this](const httplib::Request& req, httplib::Response& res,
                                           http::BodyReader& body) {
    handle_put(*this, req, res, body);
  });
  server.Get(kKeyPattern, [this](const httplib::Request& req, httplib::Response& res) {
    handle_get(*this, req, res);
  });
}

}  // namespace vemtra::service::storage
