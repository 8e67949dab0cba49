/*
 * Measures the service under hostile loopback clients. attacks signs up one account and times
 * legitimate `me` requests, first alone and then while drip holds slow connections open on another
 * thread. It then runs flood twice while a sampler thread reads the service's resident size. drip
 * and flood spread their connections over the addresses from source. The exit status depends only
 * on legitimate failures; the resident sizes are just printed.
 */
#include "attacks.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "bench_api.h"
#include "http/testing/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using vemtra::service::bench::rss_mib;
using vemtra::service::http::testing::connect_loopback;

// Slow clients and floods come from these loopback addresses, spread so
// that none meets the service's per-address cap.
constexpr int kSourceAddresses = 8;
std::string source(int i) { return "127.0.0." + std::to_string(10 + i % kSourceAddresses); }

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

// The percentiles are in milliseconds over successful requests only; count holds successes, so
// count + failures is the total sent.
struct Latency {
  double p50 = 0, p99 = 0;
  long count = 0, failures = 0;
};

// `me` on one keep-alive connection, 50 times a second, for `seconds`.
Latency legitimate(const std::string& origin, const std::string& token, int seconds) {
  httplib::Client client(origin);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(5, 0);
  const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  std::vector<double> ms;
  long failures = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  // The due time advances from the previous due time, not from when the answer came, so after a
  // slow answer the missed requests go out at once instead of being dropped; 10 s gives about 500
  // requests.
  for (auto due = Clock::now(); due < deadline; due += std::chrono::milliseconds(20)) {
    std::this_thread::sleep_until(due);
    const auto start = Clock::now();
    auto res = client.Get("/api/auth/me", headers);
    // No answer, or any status but 200, counts as a failure and adds no latency.
    if (!res || res->status != 200) {
      ++failures;
      continue;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return {0, 0, 0, failures};
  // The p99 index is size * 99 / 100, capped at the last element: 500 samples give index 495, and
  // 50 give 49.
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)],
          static_cast<long>(ms.size()), failures};
}

// Keeps `count` connections dripping one byte a second into a request head
// that never ends, reconnecting those the service cuts, until `stop`.
void drip(const std::string& origin, int count, const std::atomic<bool>& stop) {
  const int port = port_of(origin);
  std::vector<int> fds(static_cast<std::size_t>(count), -1);
  while (!stop) {
    for (int i = 0; i < count; ++i) {
      auto& fd = fds[static_cast<std::size_t>(i)];
      // The one-byte send is non-blocking; when it does not send its byte, the connection is
      // closed and replaced.
      if (fd >= 0 && ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) continue;
      if (fd >= 0) ::close(fd);
      // If the connect fails, the slot keeps -1 and is retried in the next round.
      fd = connect_loopback(port, source(i).c_str());
      // The head never reaches its blank line, so each later byte only lengthens the X-Slow field.
      const std::string start = "GET /api/auth/me HTTP/1.1\r\nHost: x\r\nX-Slow: ";
      if (fd >= 0) ::send(fd, start.data(), start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // A round lasts about one second in 100 ms steps, so a stop is noticed within 100 ms.
    for (int tick = 0; tick < 10 && !stop; ++tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

// Sends header fields on `clients` connections until each has sent
// `bytes` or the service stopped reading; answers the peak resident size
// sampled meanwhile.
double flood(const std::string& origin, const std::string& pid, int clients, std::size_t bytes) {
  std::atomic<bool> done{false};
  double peak = 0;
  std::thread sampler([&] {
    while (!done) {
      // peak is read by the caller only after sampler.join, so the last sample is seen.
      peak = std::max(peak, rss_mib(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::string block = "GET /api/auth/me HTTP/1.1\r\n";
  while (block.size() < std::size_t{64} * 1024) block += "X-Flood: aaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  std::vector<std::thread> senders;
  senders.reserve(static_cast<std::size_t>(clients));
  for (int c = 0; c < clients; ++c) {
    senders.emplace_back([&, c] {
      const int fd = connect_loopback(port_of(origin), source(c).c_str());
      if (fd < 0) return;
      for (std::size_t sent = 0; sent < bytes;) {
        pollfd p{fd, POLLOUT, 0};
        // If the socket stays unwritable for 2 s, as it does once the service stops reading, or if
        // poll fails, this sender stops; a failed send stops it too.
        if (::poll(&p, 1, 2000) <= 0) break;
        const auto n = ::send(fd, block.data(), std::min(block.size(), bytes - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  for (auto& t : senders) t.join();
  done = true;
  sampler.join();
  return peak;
}

}  // namespace

int attacks(const std::string& origin, const std::string& pid, int slow, int seconds) {
  httplib::Client api(origin);
  // The clock count makes the address unique, so each run signs up a new account.
  const auto email =
      "attacks-" + std::to_string(Clock::now().time_since_epoch().count()) + "@bench.example";
  auto made = api.Post(
      "/api/auth/signup",
      "{\"email\":\"" + email + "\",\"password\":\"bench password\",\"deviceType\":\"desktop\"}",
      "application/json");
  if (!made || made->status != 201) {
    std::fprintf(stderr, "sign-up failed\n");
    return 1;
  }
  // A body that is not JSON, or a token that is not a string, throws; main in service_bench.cc
  // catches it and reports the reason.
  const std::string token = nlohmann::json::parse(made->body)["token"];

  std::printf("hostile clients (%d s per phase)\n", seconds);
  const auto alone = legitimate(origin, token, seconds);
  std::atomic<bool> stop{false};
  std::thread dripping([&] { drip(origin, slow, stop); });
  // Let every slow client connect before measuring.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The same token and schedule as the first run, so the two sets of figures compare directly.
  const auto attacked = legitimate(origin, token, seconds);
  stop = true;
  dripping.join();
  std::printf("  me alone:             p50 %.2f ms, p99 %.2f ms, %ld failed of %ld\n", alone.p50,
              alone.p99, alone.failures, alone.count + alone.failures);
  std::printf(
      "  me beside %d slow:  p50 %.2f ms, p99 %.2f ms, %ld failed of %ld   (goal p99 <= 2x alone, "
      "none failed)\n",
      slow, attacked.p50, attacked.p99, attacked.failures, attacked.count + attacked.failures);

  const auto before = rss_mib(pid);
  // The first flood is one client sending 60 MiB; the second is 200 clients sending 1 MiB each, 25
  // on each source address.
  const auto one = flood(origin, pid, 1, 60u << 20);
  const auto many = flood(origin, pid, 200, 1u << 20);
  // Connections cut by the service end on their own; give them a moment.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::printf("  RSS before floods     %.1f MiB\n", before);
  std::printf("  RSS 1 x 60 MiB heads  peak %.1f MiB   (goal < 64 MiB)\n", one);
  std::printf("  RSS 200 x 1 MiB heads peak %.1f MiB   (goal < 64 MiB)\n", many);
  std::printf("  RSS after             %.1f MiB   (goal: back near before)\n", rss_mib(pid));
  // The printed RSS goals are not checked; only failed legitimate requests make the status 1.
  return alone.failures + attacked.failures == 0 ? 0 : 1;
}
