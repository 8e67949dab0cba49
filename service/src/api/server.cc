#include "api/server.h"

#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "api/routes.h"
#include "db/database.h"
#include "http/server.h"
#include "storage/object_store.h"

namespace vemtra::service::api {
namespace {

// Keep-alive connections hold a worker each while idle, so the pool must
// cover every polling client at once (200 windows polling every 2 s).
constexpr std::size_t kWorkerThreads = 256;
constexpr std::size_t kKeepAliveRequests = 1000;
// Bodies of API calls are JSON records; the largest is a clip of 600,000
// characters. Storage bodies stream and are not limited here.
constexpr std::size_t kMaxApiBody = 4ull << 20;

// Every answer, the storage routes' included, may be read by the Client's
// web view, whose origin is the host's own scheme. Bearer tokens travel in a
// header, never in cookies, so any origin may call. The lists cover what the
// storage routes allow and expose too, since theirs are only set when absent.
httplib::Headers cors_headers() {
  return {{"Access-Control-Allow-Origin", "*"},
          {"Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS"},
          {"Access-Control-Allow-Headers", "Authorization, Content-Type, Range"},
          {"Access-Control-Expose-Headers", "ETag, Content-Length, Content-Range, Content-Disposition"},
          {"Access-Control-Max-Age", "600"}};
}

bool is_api(const httplib::Request& req) { return req.path.rfind("/api/", 0) == 0; }

// Refuses oversized or unsized API bodies before they are read into memory.
httplib::Server::HandlerResponse guard_body(const httplib::Request& req, httplib::Response& res) {
  if (!is_api(req)) return httplib::Server::HandlerResponse::Unhandled;
  if (req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
    send_error(res, {411, "Send the request body with a Content-Length", "length_required"});
    return httplib::Server::HandlerResponse::Handled;
  }
  const auto length = req.get_header_value<std::uint64_t>("Content-Length");
  if (length > kMaxApiBody) {
    send_error(res, {413, "The request body is too large", "too_large"});
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

// Answers of the HTTP library itself (no route, bad request) get the same
// refusal body as the API's own.
httplib::Server::HandlerResponse error_body(const httplib::Request&, httplib::Response& res) {
  if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  const std::string message = res.status == 404 ? "Not found" : "HTTP " + std::to_string(res.status);
  send_error(res, {res.status, message, res.status == 404 ? "not_found" : "http_error"});
  return httplib::Server::HandlerResponse::Handled;
}

// The HTTP library listens with a backlog of 5: when many clients connect at
// once (every desktop after a restart of the service) the rest have their
// connection dropped and retried a second later. Listening again on the
// bound socket widens the queue.
void widen_backlog(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) continue;
    sockaddr_storage address{};
    socklen_t address_size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) != 0) continue;
    const auto bound = address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port;
    if (ntohs(bound) == port) ::listen(fd, SOMAXCONN);
  }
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

// Sweeps the store's abandoned uploads now and then every hour, on its
// own thread, until destroyed.
class UploadSweeper {
 public:
  explicit UploadSweeper(storage::ObjectStore& store)
      : thread_([this, &store] {
          std::unique_lock lock(mu_);
          do {
            lock.unlock();
            store.sweep_stale_uploads(storage::kStaleUploadAge);
            lock.lock();
          } while (!wake_.wait_for(lock, std::chrono::hours(1), [this] { return stopping_; }));
        }) {}
  ~UploadSweeper() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  UploadSweeper(const UploadSweeper&) = delete;
  UploadSweeper& operator=(const UploadSweeper&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;  // GUARDED_BY(mu_)
  std::thread thread_;     // last: starts once the members above exist
};

}  // namespace

int serve(const ServeOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(options.data, ec);
  if (ec) {
    std::fprintf(stderr, "error: cannot create the data folder %s: %s\n", options.data.c_str(), ec.message().c_str());
    return 1;
  }
  ::chmod(options.data.c_str(), 0700);
  auto db = db::Database::open(options.data / "service.db");
  if (!db) {
    std::fprintf(stderr, "error: database: %s\n", db.error().message.c_str());
    return 1;
  }

  // Requests hold large buffers (a download's 256 KiB read block among
  // them) on whichever pool thread serves them. Left alone, the allocator
  // raises its mmap threshold once the first such buffer is freed and keeps
  // later ones in per-thread arenas, so the resident size grows with every
  // transfer (by about 20 MiB per 1 GiB upload and download); a fixed
  // threshold hands large buffers back to the system when their request ends.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  http::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server.set_keep_alive_max_count(kKeepAliveRequests);
  // Answers are written as headers and body: without this, Nagle's algorithm
  // holds the body back for the client's delayed ACK (40 ms a request).
  server.set_tcp_nodelay(true);
  server.set_default_headers(cors_headers());
  server.set_pre_routing_handler(guard_body);
  server.set_error_handler(httplib::Server::HandlerWithResponse(error_body));

  const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                     : (server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "error: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  widen_backlog(port);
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

  store.mount(server);
  server.Options("/api/.*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  Routes routes(server, {**db, store, options.public_url.value_or(origin)});
  mount_auth_routes(routes);
  mount_clip_routes(routes);
  mount_upload_routes(routes);
  mount_e2ee_routes(routes);

  UploadSweeper sweeper(store);
  stop_on_signal(server);
  std::printf("listening on %s\n", origin.c_str());
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace vemtra::service::api
