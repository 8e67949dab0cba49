// The server's own connection loop on loopback, driven over raw sockets so
// the byte boundaries between head, body and the next request are ours.
#include "server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "limits.h"
#include "testing/loopback.h"

namespace vemtra::service::http {
namespace {

constexpr std::size_t kBlock = 1 << 20;

class Socket {
 public:
  explicit Socket(int port, const char* source = nullptr)
      : fd_(testing::connect_loopback(port, source)) {
    EXPECT_GE(fd_, 0);
    timeval tv{10, 0};  // a hung server fails the test instead of holding it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Socket() { ::close(fd_); }

  void send_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // The next whole answer (head and Content-Length body); empty when the
  // server closed the connection first.
  std::string answer() {
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return {};
    }
    const auto at = pending_.find("Content-Length: ");
    const std::size_t length = at < head_end ? std::stoul(pending_.substr(at + 16)) : 0;
    while (pending_.size() < head_end + 4 + length) {
      if (!fill()) return {};
    }
    auto whole = pending_.substr(0, head_end + 4 + length);
    pending_.erase(0, whole.size());
    return whole;
  }

  void shut_write() { ::shutdown(fd_, SHUT_WR); }

  // true when the server closed the connection (and sent nothing more).
  bool closed_by_server() { return pending_.empty() && !fill(); }

 private:
  bool fill() {
    char buf[4096];
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string pending_;
};

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

std::string put(const std::string& path, const std::string& body) {
  return "PUT " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

const std::string kGet = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";

class ServerTest : public ::testing::Test {
 protected:
  explicit ServerTest(ConnectionCaps caps = {}) : server_({}, caps) {}

  void SetUp() override {
    auto& router = server_.router();
    // /echo reads its body in blocks and answers it; /refuse reads nothing.
    router.add_streaming("PUT", "/echo", [](const Request&, Response& res, BodyReader& body) {
      if (!body.length()) {
        res.status = 411;
        return;
      }
      std::string all;
      std::string block(kBlock, '\0');
      ssize_t n = 0;
      while ((n = body.read(block.data(), block.size())) > 0) all.append(block, 0, n);
      res.set_content(n == 0 ? all : "broken", "application/octet-stream");
    });
    router.add_streaming("PUT", "/refuse", [](const Request&, Response& res, BodyReader& body) {
      res.status = body.discard_rest(1024) ? 403 : 413;
    });
    router.add("GET", "/ping",
               [](const Request&, Response& res) { res.set_content("pong", "text/plain"); });
    port_ = server_.bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.run(); });
  }
  void TearDown() override {
    server_.shut_down();
    thread_.join();
  }

  Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Head, body and the next request in one send: the body's first bytes sit
// in the connection's buffer when the handler starts, and the next request
// must not be eaten as body.
TEST_F(ServerTest, BodyAndPipelinedRequestInOneSend) {
  Socket socket(port_);
  socket.send_all(put("/echo", "hello body") + kGet);
  const auto first = socket.answer();
  EXPECT_NE(first.find("200 OK"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 10), "hello body");
  const auto second = socket.answer();
  EXPECT_EQ(second.substr(second.size() - 4), "pong");
}

// A body of several blocks with a tail, read straight from the socket,
// arrives byte for byte, and the connection is reused afterwards.
TEST_F(ServerTest, LargeBodyArrivesWholeAndKeepsTheConnection) {
  const auto body = pattern(3 * kBlock + 12345);
  Socket socket(port_);
  socket.send_all(put("/echo", body));
  const auto answer = socket.answer();
  ASSERT_GE(answer.size(), body.size());
  EXPECT_TRUE(answer.compare(answer.size() - body.size(), body.size(), body) == 0);
  socket.send_all(kGet);
  EXPECT_NE(socket.answer().find("pong"), std::string::npos);
}

// A client waiting for leave to send its body gets it before the answer.
TEST_F(ServerTest, ExpectContinueIsAnswered) {
  Socket socket(port_);
  socket.send_all(
      "PUT /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(socket.answer().rfind("HTTP/1.1 100 Continue", 0), 0u);
  socket.send_all("hello");
  const auto answer = socket.answer();
  EXPECT_EQ(answer.substr(answer.size() - 5), "hello");
}

TEST_F(ServerTest, UnreadBodyEndsTheConnection) {
  struct Case {
    const char* what;
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"small refused body is drained and the connection kept",
       put("/refuse", std::string(1000, 'x')), "403"},
      {"large refused body is left unread", put("/refuse", std::string(100'000, 'x')), "413"},
      {"chunked body is not read",
       "PUT /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "411"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Socket socket(port_);
    socket.send_all(c.request);
    EXPECT_NE(socket.answer().find(std::string("HTTP/1.1 ") + c.status), std::string::npos);
    if (std::string(c.status) == "403") {
      socket.send_all(kGet);
      EXPECT_NE(socket.answer().find("pong"), std::string::npos);
    } else {
      EXPECT_TRUE(socket.closed_by_server());
    }
  }
}

// A peer that stops sending mid-body: the handler sees the failure rather
// than a short body passed off as whole, and the connection ends.
TEST_F(ServerTest, BodyCutShortIsAFailure) {
  Socket socket(port_);
  socket.send_all("PUT /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly this");
  socket.shut_write();
  const auto answer = socket.answer();
  EXPECT_EQ(answer.substr(answer.size() - 6), "broken");
  EXPECT_TRUE(socket.closed_by_server());
}

// Idle keep-alive connections end at once on shut_down.
TEST_F(ServerTest, ShutDownEndsIdleConnections) {
  Socket socket(port_);
  socket.send_all(kGet);
  ASSERT_NE(socket.answer().find("pong"), std::string::npos);
  server_.shut_down();
  thread_.join();
  EXPECT_TRUE(socket.closed_by_server());
  thread_ = std::thread([] {});
}

// Room for three connections, two of them from one address.
class CappedServerTest : public ServerTest {
 protected:
  CappedServerTest() : ServerTest({3, 2}) {}
};

// The cap on all connections counts every address: two from one address and
// one from another fill it, so a fourth address, with none open, is refused
// until a place is freed.
TEST_F(CappedServerTest, ConnectionsPastTheTotalCapAre503FromAnyAddress) {
  std::vector<std::unique_ptr<Socket>> held;
  for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
    held.push_back(std::make_unique<Socket>(port_, source));
    held.back()->send_all(kGet);
    ASSERT_NE(held.back()->answer().find("pong"), std::string::npos);
  }
  Socket refused(port_, "127.0.0.4");
  const auto answer = refused.answer();
  EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("The service has too many connections"), std::string::npos) << answer;
  EXPECT_TRUE(refused.closed_by_server());

  held.pop_back();
  // The close reaches the server a little after the client makes it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    Socket again(port_, "127.0.0.4");
    again.send_all(kGet);
    if (again.answer().find("pong") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "a place freed at the cap was never given again";
}

// Polls `done` for up to ten seconds.
template <typename Done>
bool eventually(Done&& done) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string wait_on(const std::string& key) {
  return "GET /wait?key=" + key + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

// /wait parks on the key named in its query for `park_for`, then answers
// "resumed"; /race parks on a generation the key has left behind.
class ParkedTest : public ServerTest {
 protected:
  void SetUp() override {
    auto& router = server_.router();
    router.add("GET", "/wait", [this](const Request& req, Response& res) {
      if (req.resumed) return res.set_content("resumed", "text/plain");
      const auto key = req.param("key");
      res.park =
          Park{key, server_.notices().generation(key), std::chrono::steady_clock::now() + park_for};
    });
    router.add("GET", "/race", [this](const Request& req, Response& res) {
      if (req.resumed) return res.set_content("resumed", "text/plain");
      const auto seen = server_.notices().generation("k");
      server_.notices().notify("k");  // a change landing between the look and the park
      res.park = Park{"k", seen, std::chrono::steady_clock::now() + park_for};
    });
    ServerTest::SetUp();
  }

  std::vector<std::unique_ptr<Socket>> park(std::size_t count, const std::string& key = "k") {
    std::vector<std::unique_ptr<Socket>> sockets;
    for (std::size_t i = 0; i < count; ++i) {
      // Spread over addresses: the per-address cap is not under test.
      const std::string source = "127.0.1." + std::to_string(1 + (parked_++) / 200);
      sockets.push_back(std::make_unique<Socket>(port_, source.c_str()));
      sockets.back()->send_all(wait_on(key));
    }
    return sockets;
  }

  std::chrono::milliseconds park_for{30'000};
  std::size_t parked_ = 0;
};

// More parked requests than there are workers: none holds one, so another
// request is answered at once; a notice wakes its own key's requests only.
TEST_F(ParkedTest, ParkedRequestsHoldNoWorkerAndANoticeWakesItsKeyOnly) {
  std::vector<std::vector<std::unique_ptr<Socket>>> keys;
  std::size_t total = 0;
  while (total <= kWorkerThreads) {
    keys.push_back(park(kMaxWaitingPerAccount, "k" + std::to_string(keys.size())));
    total += kMaxWaitingPerAccount;
  }
  ASSERT_TRUE(eventually([&] { return server_.notices().waiting() == total; }));
  Socket other(port_);
  other.send_all(kGet);
  EXPECT_NE(other.answer().find("pong"), std::string::npos);
  server_.notices().notify("k0");
  for (auto& socket : keys.front()) {
    EXPECT_NE(socket->answer().find("resumed"), std::string::npos);
  }
  EXPECT_EQ(server_.notices().waiting(), total - kMaxWaitingPerAccount);
}

TEST_F(ParkedTest, NoticeBeforeParkingTimeoutAndLimit) {
  Socket raced(port_);
  raced.send_all("GET /race HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(raced.answer().find("resumed"), std::string::npos);

  auto full = park(kMaxWaitingPerAccount);
  ASSERT_TRUE(eventually([&] { return server_.notices().waiting() == full.size(); }));
  Socket refused(port_);
  refused.send_all(wait_on("k"));
  const auto answer = refused.answer();
  EXPECT_EQ(answer.rfind("HTTP/1.1 429 ", 0), 0u) << answer;
  EXPECT_NE(answer.find(R"({"error":{"code":"too_many_waiting",)"
                        R"("message":"Too many requests are waiting for this account"}})"),
            std::string::npos)
      << answer;
  // Refused without a body to skip: the connection stays for the next request.
  refused.send_all(kGet);
  EXPECT_NE(refused.answer().find("pong"), std::string::npos);
  server_.notices().notify("k");
  for (auto& socket : full) EXPECT_NE(socket->answer().find("resumed"), std::string::npos);

  park_for = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  Socket timed(port_);
  timed.send_all(wait_on("t"));
  EXPECT_NE(timed.answer().find("resumed"), std::string::npos);
  EXPECT_GE(std::chrono::steady_clock::now() - start, park_for);
}

// A client that leaves stops waiting; shut_down ends the rest at once.
TEST_F(ParkedTest, ClientLeavingAndShutDownEndParkedRequests) {
  auto sockets = park(2);
  ASSERT_TRUE(eventually([&] { return server_.notices().waiting() == 2; }));
  sockets.front().reset();
  EXPECT_TRUE(eventually([&] { return server_.notices().waiting() == 1; }));
  server_.shut_down();
  thread_.join();
  EXPECT_TRUE(sockets.back()->closed_by_server());
  EXPECT_EQ(server_.notices().waiting(), 0u);
  thread_ = std::thread([] {});
}

// A caller that gives up before its server thread got to run() must not
// leave that thread serving forever.
TEST(ServerShutDown, BeforeRunMakesRunReturn) {
  Server server;
  ASSERT_GT(server.bind("127.0.0.1", 0), 0);
  server.shut_down();
  server.run();  // returns at once instead of serving on
}

}  // namespace
}  // namespace vemtra::service::http
