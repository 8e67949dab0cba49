// Black-box test harness: runs the real vemtra-service binary on a free
// loopback port with a temporary data folder, runs its admin commands, and
// speaks to it over HTTP like a client would.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vemtra::service::testing {

using Json = nlohmann::json;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The service process. Starts on construction and waits for its
// "listening on" line; stopped with SIGTERM on destruction.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::filesystem::path& data,
                          const std::vector<std::string>& extra_args = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& origin() const { return origin_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGKILL, as a crash would end it.
  void kill_hard();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string origin_;
};

// Runs `vemtra-service admin --data DATA args...`; answers the exit status
// and puts what it printed to stdout into `output` (trimmed).
int run_admin(const std::filesystem::path& data, const std::vector<std::string>& args,
              std::string* output = nullptr);

struct Answer {
  int status = 0;  // 0: no answer
  Json body;       // null when empty or not JSON
  httplib::Headers headers;
  std::string raw;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  std::string error_message() const {
    return body.value("error", Json::object()).value("message", "");
  }
  std::string error_code() const { return body.value("error", Json::object()).value("code", ""); }
};

// A client of the API with an optional bearer token.
class Api {
 public:
  explicit Api(const std::string& origin, std::string token = {});

  Answer get(const std::string& path);
  Answer post(const std::string& path, const Json& body = nullptr);
  Answer put(const std::string& path, const Json& body);
  Answer patch(const std::string& path, const Json& body);
  Answer del(const std::string& path);
  Answer send(const std::string& method, const std::string& path, const std::string& body,
              const httplib::Headers& extra = {});

  const std::string& token() const { return token_; }

 private:
  std::string origin_;
  std::string token_;
};

// Signs up `email` (password "correct horse") from a device and answers a
// client holding the new token, and the user id in `user_id`.
Api sign_up(const ServiceProcess& service, const std::string& email, std::string* user_id = nullptr,
            const std::string& device_type = "desktop", const std::string& label = "");
// Logs in again: a further device of the same account.
Api log_in(const ServiceProcess& service, const std::string& email, const std::string& label = "");

// Well-formed texts of the shapes the service checks.
std::string key_id(char fill);  // 32 hex digits
std::string envelope(const std::string& key_id, const std::string& body = "AAAA");
std::string content_hash(int n);                 // h1: + 64 hex digits from n
std::string public_key(char seed);               // a device public key text
std::string base64_32(char seed);                // 44 characters
std::string sealed_box(const std::string& tag);  // s1.…

// Registers a key for the account behind `api` (fails the test otherwise).
void register_key(Api& api, const std::string& key, char public_seed);

}  // namespace vemtra::service::testing
