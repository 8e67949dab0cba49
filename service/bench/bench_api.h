// The few API calls the benches make through the HTTP library.
#pragma once

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace vemtra::service::bench {

using Json = nlohmann::json;

// Answers the call's JSON; a failure ends the bench.
inline Json call(httplib::Client& client, const std::string& method, const std::string& path,
                 const std::string& token, const Json& body = nullptr) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto res = method == "GET"   ? client.Get(path, headers)
             : method == "PUT" ? client.Put(path, headers, body.dump(), "application/json")
                               : client.Post(path, headers, body.dump(), "application/json");
  if (!res || res->status / 100 != 2) {
    std::fprintf(stderr, "%s %s failed: %s\n", method.c_str(), path.c_str(),
                 res ? res->body.c_str() : "no answer");
    std::exit(1);
  }
  return res->body.empty() ? Json() : Json::parse(res->body);
}

inline std::string sign_up(const std::string& origin, const std::string& email) {
  httplib::Client client(origin);
  return call(
      client, "POST", "/api/auth/signup", "",
      {{"email", email}, {"password", "bench password"}, {"deviceType", "desktop"}})["token"];
}

// The resident size of process `pid` in MiB, from /proc.
inline double rss_mib(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace vemtra::service::bench
