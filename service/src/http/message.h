// Request and Response: what a route sees of one HTTP exchange, free of
// the parser that read it. The server fills a Request from the parsed head
// (and, for buffered routes, the whole body), and writes the Response.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vemtra::service::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // "GET", "PUT", …
  std::string path;    // the target before '?', as sent
  Fields headers;
  std::multimap<std::string, std::string> params;  // the query, percent-decoded
  // [0] the whole path, then the groups of the route's pattern.
  std::vector<std::string> matches;
  std::string body;  // buffered routes only; streaming routes read a BodyReader
  std::string remote_address;
  // The route parked this request before (Response::park) and runs again
  // because its key was noticed or its time ran out: it must answer now.
  bool resumed = false;

  // Header names compare without regard to case; the first of several wins.
  bool has_header(std::string_view name) const;
  std::string header(std::string_view name) const;
  bool has_param(const std::string& name) const { return params.count(name) != 0; }
  std::string param(const std::string& name) const;
};

// Writes up to `size` bytes of a streamed body, starting `offset` bytes
// into it, to `out`; answers the count, or 0 or less when the source
// failed (the connection then ends, short of the announced length).
using BodySource = std::function<long(std::uint64_t offset, char* out, std::size_t size)>;

// Instead of answering, a route with no news yet may park the request: the
// server then holds it on its event loop, with no worker, until `key` is
// noticed on the server's NoticeBoard after generation `seen`, `until`
// passes, or the client leaves; it then runs the route again with
// Request::resumed set.
struct Park {
  std::string key;
  std::uint64_t seen = 0;
  std::chrono::steady_clock::time_point until;
};

struct Response {
  int status = 200;
  Fields headers;
  std::string body;
  // A body produced in blocks instead of `body`: `stream_length` bytes.
  BodySource stream;
  std::uint64_t stream_length = 0;
  // End the connection after this answer.
  bool close = false;
  std::optional<Park> park;

  bool has_header(std::string_view name) const;
  std::string header(std::string_view name) const;
  // Replaces any field of that name.
  void set_header(std::string name, std::string value);
  void set_content(std::string content, std::string content_type);
};

// Decodes a query string ("a=1&b=x%20y"; '+' stands for a space).
std::multimap<std::string, std::string> parse_query(std::string_view query);

}  // namespace vemtra::service::http
