// What one client may cost the server. Each limit is checked by the
// black-box tests against the real binary (tests/limits_test.cc).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vemtra::service::http {

// The request line and header fields together; beyond it 431, or 414 when
// the request line alone does not end within it.
inline constexpr std::size_t kMaxHeadBytes = std::size_t{16} * 1024;
inline constexpr std::size_t kMaxHeaderFields = 100;  // 431 beyond
// From the first byte of a request to the end of its head.
inline constexpr std::chrono::seconds kHeadDeadline{10};
// An idle keep-alive connection ends after this; clients poll every 2 s.
inline constexpr std::chrono::seconds kIdleTimeout{15};
// Bodies read whole before the route runs (the API's JSON), declared or
// chunked: 413 beyond, and the connection closes.
inline constexpr std::uint64_t kMaxBufferedBody = 4ull << 20;
// A buffered body must arrive within this.
inline constexpr std::chrono::seconds kBodyDeadline{30};
// A streamed body or answer that makes no progress for this long ends the
// connection.
inline constexpr std::chrono::seconds kStallTimeout{30};
// Open connections, all and from one address; 503 beyond. Behind a proxy,
// every connection comes from the proxy's address.
inline constexpr std::size_t kMaxConnections = 4096;
inline constexpr std::size_t kMaxConnectionsPerAddress = 512;
// Requests parked on one account's change feed at once; 429 beyond. One
// is a device's window; the rest leave room for a pairing dialog or two.
inline constexpr std::size_t kMaxWaitingPerAccount = 16;
// Threads that run routes; a route may block (database, disk, hashing).
inline constexpr std::size_t kWorkerThreads = 64;
// Threads that accept connections and read request heads and bodies.
inline constexpr std::size_t kIoThreads = 2;

}  // namespace vemtra::service::http
