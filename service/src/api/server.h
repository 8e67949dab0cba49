// The service process: opens the data folder, the database and the object
// store, serves the API and the storage routes on one HTTP server, and
// stops cleanly on SIGINT or SIGTERM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vemtra::service::api {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8790;
  std::filesystem::path data;
  std::optional<std::string> public_url;  // default: http://HOST:PORT as bound
  std::uint64_t single_max = 64ull << 20;
  std::uint64_t part_size = 8ull << 20;
  // Whether change-feed requests may be held for news; off answers them at
  // once, as a service that knows nothing of `wait` does.
  bool changes_wait = true;
};

// Serves until a stop signal; answers the process exit status. Prints
// "listening on http://HOST:PORT" once ready, and errors to stderr.
int serve(const ServeOptions& options);

}  // namespace vemtra::service::api
