#include "router.h"

namespace vemtra::service::http {
namespace {

// No route has a longer path, and the regular expression engine recurses
// per character: longer paths are matched against nothing.
constexpr std::size_t kMaxRoutedPath = 1024;

}  // namespace

void Router::add(std::string method, const std::string& pattern, Handler handler) {
  routes_.push_back({std::move(method), std::regex(pattern), std::move(handler), nullptr});
}

void Router::add_streaming(std::string method, const std::string& pattern,
                           StreamingHandler handler) {
  routes_.push_back({std::move(method), std::regex(pattern), nullptr, std::move(handler)});
}

const Route* Router::find(const std::string& method, const std::string& path,
                          std::vector<std::string>& matches) const {
  if (path.size() > kMaxRoutedPath) return nullptr;
  const std::string wanted = method == "HEAD" ? "GET" : method;
  for (const auto& route : routes_) {
    if (route.method != wanted) continue;
    std::smatch found;
    if (!std::regex_match(path, found, route.pattern)) continue;
    matches.assign(found.begin(), found.end());
    return &route;
  }
  return nullptr;
}

}  // namespace vemtra::service::http
