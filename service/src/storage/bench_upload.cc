// vemtra-storage-bench: throughput and memory of the storage routes.
//
// Starts the storage routes in a child process (its own store on the given
// folder, loopback only), then from this process uploads SIZE MiB in parts
// of PART MiB with three PUTs in flight (as the Client does), completes the
// upload, downloads it in one GET, and writes the same amount with dd into
// the same folder. Prints MiB/s of each, the PUT/dd ratio and the server's
// peak RSS.
//
//   vemtra-storage-bench [--data DIR] [--size-mib SIZE] [--part-mib PART]
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "object_store.h"

namespace storage = vemtra::service::storage;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;
// Three workers pull part indexes from one shared counter, so at most three PUTs run at once.
constexpr int kParallelPuts = 3;

struct Options {
  std::filesystem::path data;
  std::uint64_t size_mib = 1024;
  std::uint64_t part_mib = 8;
};

// Parent and child build the same config, so both open the store on the same folder, and the child
// serves the URLs the parent hands out.
storage::StorageConfig config_for(const std::filesystem::path& root, int port,
                                  std::uint64_t part_size) {
  // single_max of one byte: every upload takes the multipart road.
  return {root, "http://127.0.0.1:" + std::to_string(port), 1, part_size, {}};
}

// Runs in the forked child. It binds a free loopback port first, because the store's URLs need the
// port, then sends the port to the parent through the pipe and serves. If binding or opening the
// store fails, it exits without writing, and the parent's read sees end of file. _exit keeps the
// child from returning into main.
[[noreturn]] void serve(const std::filesystem::path& root, std::uint64_t part_size, int ready_fd) {
  httplib::Server server;
  const int port = server.bind_to_any_port("127.0.0.1");
  auto store = storage::ObjectStore::open(config_for(root, port, part_size));
  if (port <= 0 || !store.ok()) _exit(1);
  store.value()->mount(server);
  if (::write(ready_fd, &port, sizeof port) != sizeof port) _exit(1);
  ::close(ready_fd);
  server.listen_after_bind();
  _exit(0);
}

// VmHWM of a process: its peak resident set, in KiB.
long peak_rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The text after "VmHWM:" is blanks, a number and a kB unit; stol skips the leading blanks and
    // stops at the unit. A process without that line gives -1.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the part of a grant URL from "/storage/" on, for use with the loopback client.
std::string path_of(const std::string& url) { return url.substr(url.find("/storage/")); }

// Times a dd child writing size_mib blocks of 1 MiB from /dev/zero, then removes the file. It
// answers -1 when dd could not be started (the child exits 127) or failed.
double dd_seconds(const std::filesystem::path& file, std::uint64_t size_mib) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto of = "of=" + file.string();
    const auto count = "count=" + std::to_string(size_mib);
    ::execlp("dd", "dd", "if=/dev/zero", of.c_str(), "bs=1M", count.c_str(), "status=none",
             nullptr);
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double elapsed = seconds_since(start);
  std::filesystem::remove(file);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

bool parse_args(int argc, char** argv, Options& options) {
  // Flags come in pairs; a trailing lone argument is left out of the loop and refused by the argc
  // parity check. stoull throws on text that is not a number.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--data") {
      options.data = argv[i + 1];
    } else if (flag == "--size-mib") {
      options.size_mib = std::stoull(argv[i + 1]);
    } else if (flag == "--part-mib") {
      options.part_mib = std::stoull(argv[i + 1]);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && options.size_mib > 0 && options.part_mib > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_args(argc, argv, options)) {
    std::cerr << "usage: vemtra-storage-bench [--data DIR] [--size-mib SIZE] [--part-mib PART]\n";
    return 2;
  }
  // Without --data a temporary folder is made here and removed at the end; a folder given with
  // --data is kept.
  const bool own_data = options.data.empty();
  if (own_data) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vemtra-storage-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    options.data = pattern;
  }
  const auto root = options.data / "store";
  const std::uint64_t size = options.size_mib * kMiB;
  const std::uint64_t part_size = options.part_mib * kMiB;

  // The parent closes its write end, so a child that dies before writing makes read() return end
  // of file instead of blocking.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 1;
  const pid_t server_pid = ::fork();
  if (server_pid == 0) {
    ::close(pipe_fds[0]);
    serve(root, part_size, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  int port = 0;
  if (::read(pipe_fds[0], &port, sizeof port) != sizeof port) {
    std::cerr << "storage bench: server did not start (part size must be a multiple of 4 MiB)\n";
    return 1;
  }
  // This process hands out the grants from the same folder and secret.
  auto store = storage::ObjectStore::open(config_for(root, port, part_size));
  if (!store.ok()) {
    std::cerr << "storage bench: " << store.error().message << "\n";
    return 1;
  }

  std::string block(kMiB, '\0');
  // A fixed seed makes every run send the same 1 MiB block, repeated to fill each part.
  std::mt19937 gen(7);
  for (auto& c : block) c = static_cast<char>(gen());

  auto grant = store.value()->request_upload("bench", size);
  const auto upload = std::get<storage::MultipartGrant>(grant.value());
  // Part numbers run from 1 to the grant's part_count.
  std::vector<int> numbers(upload.part_count);
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int>(i + 1);
  auto urls = store.value()->part_urls(upload.key, upload.upload_id, size, numbers);
  std::vector<storage::CompletedPart> parts(urls.value().size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};

  const auto put_start = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < kParallelPuts; ++w) {
    workers.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      // next++ hands each worker a distinct index, and a worker stops once the counter passes the
      // last part.
      for (std::size_t i = next++; i < parts.size(); i = next++) {
        const auto& part = urls.value()[i];
        // Every part is part_size long except the last: 20 MiB in 8 MiB parts makes part 3 start
        // at 16 MiB and send 4 MiB.
        const auto length = std::min(part_size, size - (part.part_number - 1) * part_size);
        auto res = client.Put(
            path_of(part.url), length,
            [&](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
              // Bytes come from the block, wrapping every MiB; each write stops at the block's
              // end, and httplib asks again for the rest.
              const auto at = offset % block.size();
              return sink.write(block.data() + at, std::min(want, block.size() - at));
            },
            "application/octet-stream");
        if (!res || res->status != 200) failed = true;
        // A part keeps its ETag even after a non-200 answer; failed then stops the run before
        // completion is judged.
        if (res) parts[i] = {part.part_number, res->get_header_value("ETag")};
      }
    });
  }
  for (auto& t : workers) t.join();
  const double put_seconds = seconds_since(put_start);

  const auto complete_start = Clock::now();
  auto completed = store.value()->complete(upload.key, upload.upload_id, parts);
  const double complete_seconds = seconds_since(complete_start);
  if (failed || !completed.ok()) {
    std::cerr << "storage bench: upload failed"
              << (completed.ok() ? "" : ": " + completed.error().message) << "\n";
    ::kill(server_pid, SIGKILL);
    return 1;
  }

  auto link =
      store.value()->file_url(upload.key, "attachment", "bench.bin", "application/octet-stream");
  std::uint64_t received = 0;
  const auto get_start = Clock::now();
  httplib::Client reader("127.0.0.1", port);
  auto get = reader.Get(path_of(link->url), [&](const char*, std::size_t n) {
    received += n;
    return true;
  });
  const double get_seconds = seconds_since(get_start);
  // Peak RSS is read while the child is still alive, before the kill.
  const long server_peak = peak_rss_kib(server_pid);
  ::kill(server_pid, SIGKILL);
  ::waitpid(server_pid, nullptr, 0);
  store.value()->remove(upload.key);
  if (!get || get->status != 200 || received != size) {
    std::cerr << "storage bench: download failed\n";
    return 1;
  }

  // dd runs after the server is gone and writes into the same folder, so it measures the same
  // disk.
  const double dd = dd_seconds(options.data / "dd.bin", options.size_mib);
  const double mib = static_cast<double>(options.size_mib);
  std::printf("storage PUT  %llu MiB in %llu MiB parts, %d in flight: %.0f MiB/s\n",
              static_cast<unsigned long long>(options.size_mib),
              static_cast<unsigned long long>(options.part_mib), kParallelPuts, mib / put_seconds);
  std::printf("storage complete (parts joined on disk): %.2f s\n", complete_seconds);
  std::printf("storage GET  one stream: %.0f MiB/s\n", mib / get_seconds);
  // dd is -1 on failure, and then its line is skipped. PUT/dd divides dd's time by the PUT time: 4
  // s for dd and 8 s for PUT gives 0.50.
  if (dd > 0) {
    std::printf(
        "dd write of the same size to the same disk: %.0f MiB/s (PUT/dd %.2f, goal >= 0.5)\n",
        mib / dd, dd / put_seconds);
  }
  // VmHWM is in KiB, so dividing by 1024 gives MiB; a missing value prints as a negative number.
  std::printf("storage server peak RSS: %.1f MiB (goal < 64)\n",
              static_cast<double>(server_peak) / 1024.0);
  if (own_data) std::filesystem::remove_all(options.data);
  return 0;
}
