// Reads a pre-signed URL back into the grant it carries, decoding its query
// the way the HTTP layer does, for tests that drive the store without HTTP.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "url_signer.h"

namespace vemtra::service::storage {

inline std::map<std::string, std::string> decode_query(const std::string& url) {
  std::map<std::string, std::string> params;
  const auto q = url.find('?');
  if (q == std::string::npos) return params;
  const auto query = url.substr(q + 1);
  std::size_t pos = 0;
  while (pos < query.size()) {
    const auto amp = std::min(query.find('&', pos), query.size());
    const auto pair = query.substr(pos, amp - pos);
    const auto eq = pair.find('=');
    std::string value;
    for (std::size_t i = eq + 1; i < pair.size(); ++i) {
      if (pair[i] == '%' && i + 2 < pair.size()) {
        value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        value += pair[i];
      }
    }
    params[pair.substr(0, eq)] = value;
    pos = amp + 1;
  }
  return params;
}

// The key between "/storage/" and "?".
inline std::string url_key(const std::string& url) {
  const auto start = url.find("/storage/") + 9;
  return url.substr(start, url.find('?') - start);
}

inline std::optional<PresentedUrl> present(const std::string& method, const std::string& url) {
  const auto params = decode_query(url);
  return read_presented_url(method, url_key(url), [&](const char* name) {
    const auto it = params.find(name);
    return it == params.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
}

}  // namespace vemtra::service::storage
