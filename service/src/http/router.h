// Router: the route table. A route is a method and a regular expression
// over the whole path, whose groups become Request::matches. Buffered
// routes get the whole body in Request::body; streaming routes read it
// themselves from a BodyReader.
//
// Filled before the server starts; read-only (and thread-safe) afterwards.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "body_reader.h"
#include "message.h"

namespace vemtra::service::http {

using Handler = std::function<void(const Request&, Response&)>;
using StreamingHandler = std::function<void(const Request&, Response&, BodyReader& body)>;

struct Route {
  std::string method;
  std::regex pattern;
  Handler handler;             // set for buffered routes
  StreamingHandler streaming;  // set for streaming routes
};

class Router {
 public:
  void add(std::string method, const std::string& pattern, Handler handler);
  void add_streaming(std::string method, const std::string& pattern, StreamingHandler handler);

  // The route for `method` and `path`, with its groups put into `matches`;
  // HEAD is served by the GET route. nullptr when none fits.
  const Route* find(const std::string& method, const std::string& path,
                    std::vector<std::string>& matches) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace vemtra::service::http
