#include "api/server.h"

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <thread>

#include "api/routes.h"
#include "db/database.h"
#include "http/server.h"
#include "model/file_keys.h"
#include "storage/object_store.h"
#include "storage/sweeper.h"

namespace vemtra::service::api {
namespace {

// Every answer, the storage routes' included, may be read by the Client's
// web view, whose origin is the host's own scheme. Bearer tokens travel in a
// header, never in cookies, so any origin may call. The lists cover what the
// storage routes allow and expose too, since theirs are only set when absent.
http::Fields cors_headers() {
  return {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS"},
      {"Access-Control-Allow-Headers", "Authorization, Content-Type, Range"},
      {"Access-Control-Expose-Headers", "ETag, Content-Length, Content-Range, Content-Disposition"},
      {"Access-Control-Max-Age", "600"}};
}

// Waits for SIGINT or SIGTERM (blocked in every thread) and stops the server.
void stop_on_signal(http::Server& server) {
  std::thread([&server] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int signal_number = 0;
    sigwait(&set, &signal_number);
    server.shut_down();
  }).detach();
}

}  // namespace

int serve(const ServeOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(options.data, ec);
  if (ec) {
    std::fprintf(stderr, "error: cannot create the data folder %s: %s\n", options.data.c_str(),
                 ec.message().c_str());
    return 1;
  }
  ::chmod(options.data.c_str(), 0700);
  auto db = db::Database::open(options.data / "service.db");
  if (!db) {
    std::fprintf(stderr, "error: database: %s\n", db.error().message.c_str());
    return 1;
  }

  // Requests hold large buffers (a download's 256 KiB send block among
  // them) on whichever worker serves them. Left alone, the allocator raises
  // its mmap threshold once the first such buffer is freed and keeps later
  // ones in per-thread arenas, so the resident size grows with every
  // transfer; a fixed threshold hands large buffers back to the system when
  // their request ends.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  http::Server server(cors_headers());
  const int port = server.bind(options.host, options.port);
  if (port <= 0) {
    std::fprintf(stderr, "error: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  const std::string origin = "http://" + options.host + ":" + std::to_string(port);

  storage::StorageConfig config;
  config.root = options.data / "storage";
  config.public_url = options.public_url.value_or(origin);
  config.single_max = options.single_max;
  config.part_size = options.part_size;
  auto opened = storage::ObjectStore::open(std::move(config));
  if (!opened) {
    std::fprintf(stderr, "error: storage: %s\n", opened.error().message.c_str());
    return 1;
  }
  auto& store = *opened.value();

  auto& notices = server.notices();
  (*db)->on_commit([&notices](const std::set<std::string>& accounts) {
    for (const auto& account : accounts) notices.notify(account);
  });
  mount_service_routes(server.router(), {**db, store, notices, options.public_url.value_or(origin),
                                         options.changes_wait});

  storage::Sweeper sweeper(
      store, [&db](const std::string& key) { return model::file_key_named(**db, key); });
  stop_on_signal(server);
  std::printf("listening on %s\n", origin.c_str());
  std::fflush(stdout);
  server.run();
  return 0;
}

}  // namespace vemtra::service::api
