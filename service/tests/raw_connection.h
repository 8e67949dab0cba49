// A TCP connection to the service spoken byte by byte, for requests an
// HTTP client will not make (malformed, endless, cut short) and for
// checking when the service closes. Every wait is bounded.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "http/testing/loopback.h"

namespace vemtra::service::testing {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port, from `source` when given (see
  // connect_loopback).
  explicit RawConnection(int port, const char* source = nullptr)
      : fd_(http::testing::connect_loopback(port, source)) {}
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }

  // false once the service stopped taking bytes (closed, or not reading
  // for 5 s).
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      const auto n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next whole answer (head and Content-Length body); empty when the
  // service closed first or sent nothing within `wait`.
  std::string answer(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(wait)) return {};
    }
    const auto at = pending_.find("Content-Length: ");
    const std::size_t length = at < head_end ? std::stoul(pending_.substr(at + 16)) : 0;
    while (pending_.size() < head_end + 4 + length) {
      if (!fill(wait)) return {};
    }
    auto whole = pending_.substr(0, head_end + 4 + length);
    pending_.erase(0, whole.size());
    return whole;
  }

  // true when the service closed the connection within `wait` without
  // sending anything more.
  bool closed_by_service(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    return pending_.empty() && !fill(wait) && pending_.empty() && gone_;
  }

 private:
  bool fill(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buf[16384];
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      gone_ = true;
      return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string pending_;
  bool gone_ = false;
};

// The status code of a raw answer, 0 for none.
inline int status_of(const std::string& answer) {
  return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

}  // namespace vemtra::service::testing
