// vemtra-service-bench: load figures of a running vemtra-service, through
// its HTTP API only (loopback).
//
//   vemtra-service-bench polls ORIGIN [--clients N] [--seconds S] [--rate R]
//     N accounts (one keep-alive connection each) poll the change feed, first
//     paced at R requests/s in all, then as fast as they can; prints
//     requests/s and p50/p99 latency of each phase.
//   vemtra-service-bench attacks ORIGIN PID [--slow N] [--seconds S]
//     see attacks.h.
//   vemtra-service-bench logins ORIGIN PID [--clients N]
//     N log-ins of one account sent at once; prints the peak RSS of process
//     PID against what the bound on simultaneous password hashes allows.
//   vemtra-service-bench upload ORIGIN PID [--mib SIZE]
//     one multipart upload of SIZE MiB as the Client sends it (part URLs in
//     batches of 24, three PUTs in flight), its completion, then one GET of
//     the whole file; prints MiB/s of the PUTs and the GET, the completion's
//     seconds and the peak RSS of process PID.
#include <httplib.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <latch>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "attacks.h"
#include "base/crypto.h"
#include "bench_api.h"
#include "http/testing/loopback.h"
#include "model/hash_gate.h"
#include "waiting.h"

namespace {

using vemtra::service::bench::call;
using vemtra::service::bench::sign_up;

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1 << 20;

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

// One phase of polling: every client polls on its own keep-alive connection,
// either as fast as it can (rate 0) or paced so that all together send
// `rate` requests per second. Latency runs from when a request was due, so
// a server that falls behind shows it.
struct PollFigures {
  double per_second = 0, p50 = 0, p99 = 0;
  long failures = 0;
};

PollFigures poll_phase(const std::string& origin, const std::vector<std::string>& tokens,
                       int seconds, double rate) {
  const auto clients = tokens.size();
  const auto interval = rate > 0
                            ? std::chrono::duration<double>(static_cast<double>(clients) / rate)
                            : std::chrono::duration<double>(0);
  std::mutex mutex;
  std::vector<double> latencies;
  std::atomic<long> failures{0};
  const auto begin = Clock::now();
  const auto deadline = begin + std::chrono::seconds(seconds);
  std::vector<std::thread> pollers;
  for (std::size_t i = 0; i < clients; ++i) {
    pollers.emplace_back([&, i] {
      httplib::Client client(origin);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      const httplib::Headers headers = {{"Authorization", "Bearer " + tokens[i]}};
      std::vector<double> mine;
      // Spread the clients' first polls over one interval.
      auto due = begin + std::chrono::duration_cast<Clock::duration>(
                             interval * (static_cast<double>(i) / static_cast<double>(clients)));
      while (due < deadline) {
        std::this_thread::sleep_until(due);
        auto res = client.Get("/api/clips/changes?since=0", headers);
        const auto done = Clock::now();
        if (!res || res->status != 200)
          ++failures;
        else
          mine.push_back(std::chrono::duration<double, std::milli>(done - due).count());
        due = rate > 0 ? due + std::chrono::duration_cast<Clock::duration>(interval) : done;
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : pollers) t.join();
  std::sort(latencies.begin(), latencies.end());
  return {static_cast<double>(latencies.size()) / seconds, percentile(latencies, 0.50),
          percentile(latencies, 0.99), failures.load()};
}

int polls(const std::string& origin, int clients, int seconds, double rate) {
  std::vector<std::string> tokens(static_cast<std::size_t>(clients));
  std::atomic<int> next{0};
  std::vector<std::thread> signers;
  signers.reserve(4);
  const std::string run =
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  for (int t = 0; t < 4; ++t) {
    signers.emplace_back([&] {
      for (int i; (i = next++) < clients;) {
        tokens[static_cast<std::size_t>(i)] =
            sign_up(origin, "poll" + std::to_string(i) + "-" + run + "@bench.example");
      }
    });
  }
  for (auto& t : signers) t.join();

  std::printf("changes polls: %d accounts, one keep-alive connection each, %d s per phase\n",
              clients, seconds);
  const auto paced = poll_phase(origin, tokens, seconds, rate);
  std::printf(
      "  paced at %.0f req/s:   %.0f req/s, p50 %.2f ms, p99 %.2f ms, %ld failed   (goal p99 < 50 "
      "ms)\n",
      rate, paced.per_second, paced.p50, paced.p99, paced.failures);
  const auto flat_out = poll_phase(origin, tokens, seconds, 0);
  std::printf(
      "  as fast as they can:  %.0f req/s, p50 %.2f ms, p99 %.2f ms, %ld failed   (goal >= 2000 "
      "req/s)\n",
      flat_out.per_second, flat_out.p50, flat_out.p99, flat_out.failures);
  return paced.failures + flat_out.failures == 0 ? 0 : 1;
}

// A socket connected to `host` (http://127.0.0.1:PORT), or -1.
int connect_to(const std::string& host) {
  return vemtra::service::http::testing::connect_loopback(
      std::stoi(host.substr(host.rfind(':') + 1)));
}

// Reads an answer's head (through the blank line); the bytes after it are
// left in `rest`. Empty when the connection ended first.
std::string read_head(int fd, std::vector<char>& buffer, std::string& rest) {
  std::string head;
  for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
    head.append(buffer.data(), static_cast<std::size_t>(n));
    const auto end = head.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    rest = head.substr(end + 4);
    head.resize(end + 4);
    return head;
  }
  return {};
}

// The bytes of every part: one part's worth of random bytes in an unnamed
// temporary file, sent with sendfile so that the load generator, which
// shares this machine's two cores with the server, costs as little as it
// can. The server does the same work whatever the sender does.
int part_file(std::uint64_t size) {
  std::FILE* file = std::tmpfile();
  std::vector<char> block(kMiB);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t written = 0; written < size; written += block.size()) {
    for (auto& byte : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<char>(state);
    }
    std::fwrite(block.data(), 1, std::min<std::uint64_t>(block.size(), size - written), file);
  }
  std::fflush(file);
  return ::dup(::fileno(file));  // the FILE is left open: the file lives as long as this process
}

// PUTs the first `length` bytes of `file` to `path`; answers the ETag, or
// nullopt when the server did not answer 200.
std::optional<std::string> put_part(const std::string& host, const std::string& path, int file,
                                    std::uint64_t length) {
  const int fd = connect_to(host);
  if (fd < 0) return std::nullopt;
  const auto head = "PUT " + path +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Length: " +
                    std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_MORE);
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < length) {
    if (::sendfile(fd, file, &offset, length - static_cast<std::uint64_t>(offset)) <= 0) break;
  }
  std::vector<char> buffer(4096);
  std::string rest;
  const auto answer = read_head(fd, buffer, rest);
  ::close(fd);
  if (answer.rfind("HTTP/1.1 200", 0) != 0) return std::nullopt;
  const auto at = answer.find("\r\nETag: ");
  if (at == std::string::npos) return std::string();
  const auto start = at + 8;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

// Downloads `path` from `host` on a plain socket, reading in 1 MiB blocks;
// answers the body's byte count, or -1. The HTTP library's client reads
// 4 KiB at a time and would measure itself.
std::int64_t download(const std::string& host, const std::string& path) {
  const int fd = connect_to(host);
  if (fd < 0) return -1;
  const auto request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::vector<char> buffer(kMiB);
  std::string rest;
  const auto head = read_head(fd, buffer, rest);
  auto body = static_cast<std::int64_t>(rest.size());
  for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) body += n;
  ::close(fd);
  return head.rfind("HTTP/1.1 200", 0) == 0 ? body : -1;
}

// A figure of process `pid` in KiB: "VmRSS:" (resident now) or "VmHWM:"
// (the peak since it started).
std::uint64_t status_kib(const std::string& pid, const std::string& field) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()));
  }
  return 0;
}

double mib_of(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

int logins(const std::string& origin, const std::string& pid, int clients) {
  using vemtra::service::crypto::kPasswordHashMemoryKiB;
  using vemtra::service::model::kConcurrentHashes;
  const std::string email =
      "login-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) +
      "@bench.example";
  sign_up(origin, email);
  const auto before = status_kib(pid, "VmRSS:");
  std::latch ready(clients);
  std::atomic<int> ok{0}, busy{0}, throttled{0}, failed{0};
  std::vector<std::thread> callers;
  callers.reserve(static_cast<std::size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    callers.emplace_back([&] {
      httplib::Client client(origin);
      client.set_read_timeout(30);
      const Json body = {
          {"email", email}, {"password", "bench password"}, {"deviceType", "desktop"}};
      ready.arrive_and_wait();
      const auto res = client.Post("/api/auth/login", body.dump(), "application/json");
      if (res && res->status == 200) {
        ++ok;
      } else if (res && res->status == 503) {
        ++busy;
      } else if (res && res->status == 429) {
        ++throttled;  // a burst on one account is judged like a guesser's
      } else {
        ++failed;
      }
    });
  }
  for (auto& t : callers) t.join();
  const auto bound = before + kConcurrentHashes * kPasswordHashMemoryKiB;
  std::printf("parallel log-ins: %d of one account at once\n", clients);
  std::printf("  answers          %d ok, %d busy (503), %d throttled (429), %d failed\n", ok.load(),
              busy.load(), throttled.load(), failed.load());
  std::printf(
      "  server peak RSS  %.1f MiB, %.1f MiB before   (old: 615 MiB with no bound; goal: "
      "about %.1f MiB, before + %zu hashes x %u MiB)\n",
      mib_of(status_kib(pid, "VmHWM:")), mib_of(before), mib_of(bound), kConcurrentHashes,
      kPasswordHashMemoryKiB / 1024);
  return failed == 0 ? 0 : 1;
}

std::pair<std::string, std::string> split_url(const std::string& url) {
  const auto path_start = url.find('/', url.find("://") + 3);
  return {url.substr(0, path_start), url.substr(path_start)};
}

int upload(const std::string& origin, const std::string& pid, std::uint64_t mib) {
  const auto token = sign_up(
      origin, "upload-" +
                  std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) +
                  "@bench.example");
  httplib::Client api(origin);
  const std::string key_id(32, 'a');
  const std::string public_key = std::string(1622, 'A') + "==." + std::string(43, 'A') + "=";
  call(api, "PUT", "/api/e2ee/key", token, {{"keyId", key_id}, {"publicKey", public_key}});
  const std::uint64_t size = mib * kMiB;
  const auto grant =
      call(api, "POST", "/api/clips/uploads", token, {{"name", "encrypted"}, {"size", size}});
  if (grant["mode"] != "multipart") {
    std::fprintf(stderr, "expected a multipart grant, got %s\n", grant.dump().c_str());
    return 1;
  }
  const std::uint64_t part_size = grant["partSize"];
  const int part_count = grant["partCount"];

  const int file = part_file(part_size);
  const auto put_start = Clock::now();
  Json parts = Json::array();
  std::mutex mutex;
  for (int first = 1; first <= part_count; first += 24) {
    std::vector<int> numbers;
    for (int n = first; n < first + 24 && n <= part_count; ++n) numbers.push_back(n);
    auto urls = call(api, "POST", "/api/clips/uploads/parts", token,
                     {{"key", grant["key"]},
                      {"uploadId", grant["uploadId"]},
                      {"size", size},
                      {"partNumbers", numbers}})["parts"];
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    workers.reserve(3);
    for (int w = 0; w < 3; ++w) {
      workers.emplace_back([&] {
        for (std::size_t i; (i = next++) < urls.size();) {
          const int number = urls[i]["partNumber"];
          const std::uint64_t offset = static_cast<std::uint64_t>(number - 1) * part_size;
          const auto [host, path] = split_url(urls[i]["url"]);
          const auto etag = put_part(host, path, file, std::min(part_size, size - offset));
          if (!etag) {
            std::fprintf(stderr, "part %d failed\n", number);
            std::exit(1);
          }
          std::lock_guard lock(mutex);
          parts.push_back({{"partNumber", number}, {"etag", *etag}});
        }
      });
    }
    for (auto& w : workers) w.join();
  }
  const double put_seconds = std::chrono::duration<double>(Clock::now() - put_start).count();
  const auto complete_start = Clock::now();
  const auto clip = call(api, "POST", "/api/clips/files", token,
                         {{"key", grant["key"]},
                          {"uploadId", grant["uploadId"]},
                          {"parts", parts},
                          {"encryptedMeta", "e2." + key_id + ".bWV0YQ=="},
                          {"name", "encrypted"},
                          {"deviceSource", "desktop"}})["clip"];
  const double complete_seconds =
      std::chrono::duration<double>(Clock::now() - complete_start).count();

  const auto link =
      call(api, "GET", "/api/clips/" + clip["id"].get<std::string>() + "/file", token);
  const auto [host, path] = split_url(link["url"]);
  const auto get_start = Clock::now();
  const auto received = download(host, path);
  const double get_seconds = std::chrono::duration<double>(Clock::now() - get_start).count();
  if (received != static_cast<std::int64_t>(size)) {
    std::fprintf(stderr, "download failed: %lld of %llu bytes\n", static_cast<long long>(received),
                 static_cast<unsigned long long>(size));
    return 1;
  }
  std::printf("multipart upload of %llu MiB in %d parts of %llu MiB, 3 in flight\n",
              static_cast<unsigned long long>(mib), part_count,
              static_cast<unsigned long long>(part_size / kMiB));
  std::printf("  PUT          %.0f MiB/s (all parts stored)\n",
              static_cast<double>(mib) / put_seconds);
  std::printf("  complete     %.2f s (parts joined and flushed to disk)\n", complete_seconds);
  std::printf("  GET          %.0f MiB/s\n", static_cast<double>(mib) / get_seconds);
  std::printf("  server peak RSS  %.1f MiB   (goal < 64 MiB)\n", mib_of(status_kib(pid, "VmHWM:")));
  return 0;
}

std::string flag(int argc, char** argv, const std::string& name, const std::string& otherwise) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return otherwise;
}

int run_mode(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "polls") {
    return polls(argv[2], std::stoi(flag(argc, argv, "--clients", "200")),
                 std::stoi(flag(argc, argv, "--seconds", "10")),
                 std::stod(flag(argc, argv, "--rate", "2000")));
  }
  if (mode == "attacks" && argc > 3) {
    return attacks(argv[2], argv[3], std::stoi(flag(argc, argv, "--slow", "1000")),
                   std::stoi(flag(argc, argv, "--seconds", "10")));
  }
  if (mode == "waiting" && argc > 3) {
    return waiting(argv[2], argv[3], std::stoi(flag(argc, argv, "--accounts", "125")),
                   std::stoi(flag(argc, argv, "--rounds", "20")));
  }
  if (mode == "logins" && argc > 3)
    return logins(argv[2], argv[3], std::stoi(flag(argc, argv, "--clients", "32")));
  if (mode == "upload" && argc > 3)
    return upload(argv[2], argv[3], std::stoull(flag(argc, argv, "--mib", "1024")));
  std::fputs(
      "usage: vemtra-service-bench polls ORIGIN [--clients N] [--seconds S] [--rate R]\n"
      "       vemtra-service-bench attacks ORIGIN PID [--slow N] [--seconds S]\n"
      "       vemtra-service-bench waiting ORIGIN PID [--accounts N] [--rounds R]\n"
      "       vemtra-service-bench logins ORIGIN PID [--clients N]\n"
      "       vemtra-service-bench upload ORIGIN PID [--mib SIZE]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A flag that is not a number, or a reply that is not the JSON expected,
  // ends the bench with its reason rather than an abort.
  try {
    return run_mode(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vemtra-service-bench: %s\n", e.what());
    return 1;
  }
}
