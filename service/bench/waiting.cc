/*
 * Measures the long-poll change feed over loopback. It signs up accounts from four threads and
 * uploads a key for those that will post. It then parks 16 change-feed requests per account and
 * samples the service's CPU ticks and RSS while they wait. Finally, round by round, it posts a
 * clip for one account, uses arrivals to record when each of that account's sockets first got
 * bytes, and prints p50/p99 latencies and how many sockets never answered.
 */
#include "waiting.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench_api.h"
#include "http/testing/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using vemtra::service::bench::call;
using vemtra::service::bench::Json;
using vemtra::service::bench::rss_mib;
using vemtra::service::bench::sign_up;

constexpr int kPerAccount = 16;      // the service's limit of waiting requests per account
constexpr int kSourceAddresses = 8;  // 2,000 connections stay under the per-address cap

// utime + stime of the process, in clock ticks.
long cpu_ticks(const std::string& pid) {
  // Reads /proc/PID/stat. The command name in parentheses may contain spaces or ')', so parsing
  // starts two characters past the last ')', where field 3 (state) begins.
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // Numbers the fields from 3 and adds fields 14 and 15 (utime and stime in proc(5) numbering),
  // stopping after 15.
  for (int i = 3; fields >> field && i <= 15; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
  }
  return ticks;
}

struct Account {
  std::string token;
  std::vector<int> sockets;
};

void send_wait(int fd, const std::string& token) {
  const std::string request =
      "GET /api/clips/changes?since=0&wait=30 HTTP/1.1\r\nHost: x\r\n"
      "Authorization: Bearer " +
      token + "\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
}

// Waits for an answer's first bytes on every socket; answers each one's
// arrival, or nothing for those that did not answer within 10 s.
std::vector<std::optional<Clock::time_point>> arrivals(const std::vector<int>& sockets) {
  // An entry gets a time only if recv returned bytes. A socket that polls readable but yields 0 or
  // an error is dropped with no time, and is counted as missed by the caller.
  std::vector<std::optional<Clock::time_point>> at(sockets.size());
  std::vector<pollfd> waiting;
  waiting.reserve(sockets.size());
  for (const int fd : sockets) waiting.push_back({fd, POLLIN, 0});
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (std::size_t left = sockets.size(); left > 0 && Clock::now() < deadline;) {
    // The 100 ms timeout lets the loop recheck the 10 s deadline even when nothing arrives.
    if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
    // Every socket found ready by the same poll shares this one timestamp.
    const auto now = Clock::now();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].fd < 0 || !(waiting[i].revents & POLLIN)) continue;
      char buffer[4096];
      if (::recv(waiting[i].fd, buffer, sizeof buffer, 0) > 0) at[i] = now;
      waiting[i].fd = -1;  // poll skips it from now on
      --left;
    }
  }
  return at;
}

}  // namespace

int waiting(const std::string& origin, const std::string& pid, int accounts, int rounds) {
  const int port = std::stoi(origin.substr(origin.rfind(':') + 1));
  // A per-run suffix keeps the sign-up emails distinct from those of earlier runs against the same
  // database.
  const std::string run =
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  std::vector<Account> all(static_cast<std::size_t>(accounts));
  std::atomic<int> next{0};
  std::vector<std::thread> signers;
  signers.reserve(4);
  for (int t = 0; t < 4; ++t) {
    signers.emplace_back([&] {
      // Each thread claims the next index from the shared counter, so every account is signed up
      // exactly once and threads write distinct elements. The joins must finish before any token
      // is read.
      for (int i; (i = next++) < accounts;) {
        all[static_cast<std::size_t>(i)].token =
            sign_up(origin, "wait" + std::to_string(i) + "-" + run + "@bench.example");
      }
    });
  }
  for (auto& t : signers) t.join();
  httplib::Client api(origin);
  // Only the first `rounds` accounts create clips, and only they get a key uploaded; rounds is
  // capped at the account count.
  rounds = std::min(rounds, accounts);
  for (int i = 0; i < rounds; ++i) {
    call(api, "PUT", "/api/e2ee/key", all[static_cast<std::size_t>(i)].token,
         {{"keyId", std::string(32, 'a')},
          {"publicKey", std::string(1622, 'A') + "==." + std::string(43, 'A') + "="}});
  }

  const double rss_before = rss_mib(pid);
  int opened = 0;
  for (auto& account : all) {
    for (int k = 0; k < kPerAccount; ++k, ++opened) {
      const std::string source = "127.0.0." + std::to_string(20 + opened % kSourceAddresses);
      const int fd = vemtra::service::http::testing::connect_loopback(port, source.c_str());
      if (fd < 0) {
        std::fprintf(stderr, "connection %d failed\n", opened);
        return 1;
      }
      send_wait(fd, account.token);
      account.sockets.push_back(fd);
    }
  }
  // Parked within a moment; then nothing should run.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // CPU percent is tick delta / ticks per second / elapsed seconds x 100. For example, 5 ticks at
  // 100 ticks/s over 5 s gives 1 %.
  const long ticks_before = cpu_ticks(pid);
  const auto idle_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double idle_seconds = std::chrono::duration<double>(Clock::now() - idle_start).count();
  const double idle_percent = 100.0 * static_cast<double>(cpu_ticks(pid) - ticks_before) /
                              static_cast<double>(::sysconf(_SC_CLK_TCK)) / idle_seconds;
  const double rss_waiting = rss_mib(pid);

  std::vector<double> latencies;
  long missed = 0;
  for (int r = 0; r < rounds; ++r) {
    auto& account = all[static_cast<std::size_t>(r)];
    // Latency counts from before the POST, so it includes the POST round trip.
    const auto made = Clock::now();
    call(api, "POST", "/api/clips", account.token,
         {{"content", "e2." + std::string(32, 'a') + ".Y2xpcA=="},
          {"encrypted", true},
          {"contentHash", "h1:" + std::string(63, '0') + std::to_string(r % 10)},
          {"deviceSource", "desktop"}});
    for (const auto& at : arrivals(account.sockets)) {
      if (at) {
        latencies.push_back(std::chrono::duration<double, std::milli>(*at - made).count());
      } else {
        ++missed;
      }
    }
  }
  for (auto& account : all) {
    for (const int fd : account.sockets) ::close(fd);
  }
  std::sort(latencies.begin(), latencies.end());
  // Nearest-rank percentile: the index is floor(p·n), capped at n-1. With n = 160, p50 reads index
  // 80 and p99 reads index 158. With no arrivals it answers 0.
  const auto at = [&](double p) {
    return latencies.empty()
               ? 0.0
               : latencies[std::min(
                     latencies.size() - 1,
                     static_cast<std::size_t>(p * static_cast<double>(latencies.size())))];
  };
  std::printf("waiting change feed: %d requests parked (%d accounts x %d)\n", opened, accounts,
              kPerAccount);
  std::printf("  service CPU while they wait  %.2f %% of a core over %.0f s   (goal ~ 0)\n",
              idle_percent, idle_seconds);
  std::printf("  service RSS  %.1f MiB before, %.1f MiB with them parked   (goal < 64 MiB)\n",
              rss_before, rss_waiting);
  std::printf(
      "  clip created -> its account's %d waiting requests answered, %d rounds: p50 %.1f ms, "
      "p99 %.1f ms, %ld unanswered   (goal p99 <= 50 ms)\n",
      kPerAccount, rounds, at(0.5), at(0.99), missed);
  // Fails if any parked request of a changed account went unanswered within 10 s, whatever the
  // latencies.
  return missed == 0 ? 0 : 1;
}
