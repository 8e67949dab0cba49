// The floor under any road that carries a body in a freshly made mapping:
// the cost of writing bytes into memory the process has never touched
// (each page faults on its first write), next to writing the same bytes
// into memory that is written again and again. The engine hands each
// request body over in a new shared-memory file, which is the second row.
//
// Usage: vemtra-bench-fresh-memory
// Prints one line per body size and kind of memory, in MiB/s.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kTotal = std::size_t{64} << 20;  // bytes written per row

using Clock = std::chrono::steady_clock;

double mib_per_second(Clock::duration spent) {
  const double seconds = std::chrono::duration<double>(spent).count();
  return static_cast<double>(kTotal) / (1 << 20) / seconds;
}

// Writes `source` into a new mapping per body, `kTotal` bytes in all.
template <typename Map>
double fresh(const std::vector<char>& source, Map map) {
  const std::size_t size = source.size();
  const auto start = Clock::now();
  for (std::size_t done = 0; done < kTotal; done += size) {
    void* memory = map(size);
    if (memory == MAP_FAILED) return 0;
    std::memcpy(memory, source.data(), size);
    munmap(memory, size);
  }
  return mib_per_second(Clock::now() - start);
}

double anonymous(const std::vector<char>& source) {
  return fresh(source, [](std::size_t size) {
    return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  });
}

double shared_file(const std::vector<char>& source) {
  return fresh(source, [](std::size_t size) -> void* {
    const int fd = memfd_create("fresh-memory-bench", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return MAP_FAILED;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return memory;
  });
}

double reused(const std::vector<char>& source) {
  std::vector<char> target(source.size());
  std::memcpy(target.data(), source.data(), source.size());  // faulted in once
  const auto start = Clock::now();
  for (std::size_t done = 0; done < kTotal; done += source.size()) {
    std::memcpy(target.data(), source.data(), source.size());
    // Keeps the copy from being optimised away.
    asm volatile("" : : "r"(target.data()) : "memory");
  }
  return mib_per_second(Clock::now() - start);
}

}  // namespace

int main() {
  std::printf("writing %zu MiB per row, in bodies of each size:\n", kTotal >> 20);
  for (std::size_t size : {std::size_t{64} << 10, std::size_t{256} << 10, std::size_t{1} << 20,
                           std::size_t{4} << 20}) {
    std::vector<char> source(size, 7);
    std::printf(
        "  %5zu KiB: fresh private mapping %7.0f MiB/s, fresh shared-memory file %7.0f MiB/s, "
        "reused memory %7.0f MiB/s\n",
        size >> 10, anonymous(source), shared_file(source), reused(source));
  }
  return 0;
}
