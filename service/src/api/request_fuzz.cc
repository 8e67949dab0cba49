// libFuzzer target over the whole request path: the bytes of one
// connection go to the real HTTP server (Beast's parser with the service's
// limits), its routes, the API's JSON checks and the model, on a fresh
// data folder. A crash, a sanitizer report or a hang fails it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "api/routes.h"
#include "db/database.h"
#include "http/server.h"
#include "http/testing/loopback.h"
#include "storage/object_store.h"

namespace {

using namespace vemtra::service;

struct Service {
  std::unique_ptr<db::Database> db;
  std::unique_ptr<storage::ObjectStore> store;
  http::Server server;
  int port = 0;
  std::thread thread;
};

Service& service() {
  static Service* running = [] {
    auto* s = new Service;
    auto folder = (std::filesystem::temp_directory_path() / "vemtra-request-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    const std::filesystem::path data = folder;
    auto opened_db = db::Database::open(data / "service.db");
    s->port = s->server.bind("127.0.0.1", 0);
    auto opened_store = storage::ObjectStore::open({data / "storage",
                                                    "http://127.0.0.1:" + std::to_string(s->port),
                                                    64ull << 20,
                                                    8ull << 20,
                                                    {}});
    if (!opened_db || !opened_store || s->port <= 0) std::abort();
    s->db = std::move(opened_db).value();
    s->store = std::move(opened_store).value();
    api::mount_service_routes(s->server.router(),
                              {*s->db, *s->store, s->server.notices(), "http://127.0.0.1", true});
    s->thread = std::thread([s] { s->server.run(); });
    return s;
  }();
  return *running;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = http::testing::connect_loopback(service().port);
  if (fd < 0) return 0;
  std::size_t sent = 0;
  while (sent < size) {
    const auto n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // The end of input ends the last request; every answer is read until the
  // server closes, which it must do within its own deadlines. (libFuzzer's
  // timer interrupts waits: EINTR is not a hang.)
  ::shutdown(fd, SHUT_WR);
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 15000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) std::abort();
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  ::close(fd);
  return 0;
}
