// What a hostile client can do to the service without an account: each
// limit of the HTTP layer (http/limits.h) against the real binary.
#include "http/limits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "harness.h"
#include "raw_connection.h"
#include "validation/json_text.h"

namespace vemtra::service::testing {
namespace {

using namespace std::chrono_literals;

std::string request(const std::string& method, const std::string& path,
                    const std::string& fields = {}, const std::string& body = {}) {
  return method + " " + path + " HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n" + body;
}

// Resident memory of a process in MiB.
long rss_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

class LimitsTest : public ::testing::Test {
 protected:
  LimitsTest() : service_(dir_.path() / "data"), alice_(sign_up(service_, "alice@example.com")) {}

  // The account's record answers: the service still serves.
  void expect_serving() {
    const auto me = alice_.get("/api/auth/me");
    EXPECT_EQ(me.status, 200) << me.raw;
  }

  // Raw bytes on a connection of their own and the status they must get.
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  // Each case is answered with its status, and the service closes the
  // connection after it.
  template <std::size_t N>
  void expect_answered_and_closed(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      RawConnection raw(service_.port());
      raw.send(c.bytes);
      EXPECT_EQ(status_of(raw.answer()), c.status);
      EXPECT_TRUE(raw.closed_by_service());
    }
  }

  TempDir dir_;
  ServiceProcess service_;
  Api alice_;
};

TEST_F(LimitsTest, DeeplyNestedBodyIsInvalidJsonAndTheServiceLives) {
  Api anyone(service_.origin());
  for (const std::size_t depth : {validation::kMaxJsonDepth + 1, std::size_t{100'000}}) {
    const auto answer = anyone.send("POST", "/api/auth/login", std::string(depth, '['),
                                    {{"Content-Type", "text/plain"}});
    EXPECT_EQ(answer.status, 400) << depth;
    EXPECT_EQ(answer.error_message(), "The request body isn't valid JSON") << depth;
  }
  expect_serving();
}

TEST_F(LimitsTest, OversizedHeadsAreCutAndMemoryStaysBounded) {
  std::string many_fields;
  for (std::size_t i = 0; i <= http::kMaxHeaderFields; ++i)
    many_fields += "X-F" + std::to_string(i) + ": 1\r\n";
  const Case cases[] = {
      {"one field too many", request("GET", "/api/auth/me", many_fields), 431},
      {"fields past the head size",
       request("GET", "/api/auth/me", "X-Big: " + std::string(http::kMaxHeadBytes, 'a') + "\r\n"),
       431},
      {"a request line past the head size", "GET /" + std::string(http::kMaxHeadBytes + 10, 'a'),
       414},
  };
  expect_answered_and_closed(cases);

  // 60 MiB of small fields on one connection: cut at the head limit.
  RawConnection flood(service_.port());
  flood.send("GET /api/auth/me HTTP/1.1\r\n");
  std::string block;
  while (block.size() < std::size_t{64} * 1024) block += "X-Flood: aaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  std::size_t sent = 0;
  while (sent < (60u << 20) && flood.send(block)) sent += block.size();
  // What loopback's socket buffers hold, not what the service read.
  EXPECT_LT(sent, 16u << 20) << "the service kept reading the flood";
  EXPECT_EQ(status_of(flood.answer()), 431);
  EXPECT_LT(rss_mib(service_.pid()), 64);
  expect_serving();
}

TEST_F(LimitsTest, OversizedBufferedBodiesAre413AndClose) {
  const std::string declared =
      request("POST", "/api/clips", "Content-Length: 5000000\r\n", std::string(1000, 'x'));
  std::string chunked = request("POST", "/api/clips", "Transfer-Encoding: chunked\r\n");
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 5; ++i) chunked += "100000\r\n" + chunk + "\r\n";
  for (const auto& bytes : {declared, chunked}) {
    RawConnection raw(service_.port());
    raw.send(bytes);
    const auto answer = raw.answer();
    EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 200);
    EXPECT_TRUE(raw.closed_by_service());
  }
}

// Every shape that could make the service read a request out of another's
// body answers once and closes: the embedded DELETE never runs.
TEST_F(LimitsTest, SmugglingShapesAnswerOnceAndTheEmbeddedRequestNeverRuns) {
  register_key(alice_, key_id('a'), 'A');
  const auto made = alice_.post("/api/clips", {{"content", envelope(key_id('a'))},
                                               {"encrypted", true},
                                               {"contentHash", content_hash(1)},
                                               {"deviceSource", "desktop"}});
  ASSERT_EQ(made.status, 201) << made.raw;
  const std::string id = made.body["clip"]["id"];
  const auto embedded =
      request("DELETE", "/api/clips/" + id, "Authorization: Bearer " + alice_.token() + "\r\n");
  const auto length = "Content-Length: " + std::to_string(embedded.size()) + "\r\n";
  const Case cases[] = {
      {"length then chunked",
       request("POST", "/api/auth/login", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
               "0\r\n\r\n" + embedded),
       400},
      {"chunked then length",
       request("POST", "/api/auth/login", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
               "0\r\n\r\n" + embedded),
       400},
      {"two different lengths",
       request("POST", "/api/auth/login", "Content-Length: 0\r\n" + length, embedded), 400},
      {"a length that is not a number",
       request("POST", "/api/auth/login", "Content-Length: abc\r\n", embedded), 400},
      {"a coding other than chunked",
       request("POST", "/api/auth/login", "Transfer-Encoding: gzip\r\n", embedded), 400},
      {"a body too large",
       request("POST", "/api/auth/login", "Content-Length: 5000000\r\n", embedded), 413},
      {"a body sent to no route", request("POST", "/api/nothing", length, embedded), 404},
  };
  expect_answered_and_closed(cases);
  const auto list = alice_.get("/api/clips");
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body["clips"].size(), 1u);
  EXPECT_EQ(list.body["clips"][0]["id"], id);
}

// More slow clients than the old layer had workers, each holding a head
// open: a real request is still answered at once.
TEST_F(LimitsTest, SlowClientsDoNotStopARealRequest) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 300; ++i) {
    slow.push_back(std::make_unique<RawConnection>(service_.port(), "127.0.0.2"));
    slow.back()->send("GET /api/auth/me HTTP/1.1\r\nHost: x\r\n");
  }
  const auto start = std::chrono::steady_clock::now();
  expect_serving();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  for (auto& s : slow) s->send("X: 1\r\n");
  expect_serving();
}

TEST_F(LimitsTest, HeadDeadlineAndIdleTimeoutEndConnections) {
  // A client dripping a byte a second is cut at the head deadline.
  auto dripping = std::async(std::launch::async, [this] {
    RawConnection raw(service_.port());
    const auto start = std::chrono::steady_clock::now();
    raw.send("GET /api/auth/me HTTP/1.1\r\n");
    while (raw.send("X") && !raw.closed_by_service(1s)) {
    }
    return std::chrono::steady_clock::now() - start;
  });
  // An idle keep-alive connection ends after the idle timeout.
  auto idle = std::async(std::launch::async, [this] {
    RawConnection raw(service_.port());
    raw.send(request("GET", "/api/auth/me", "Authorization: Bearer " + alice_.token() + "\r\n"));
    EXPECT_EQ(status_of(raw.answer()), 200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(raw.closed_by_service(http::kIdleTimeout + 5s));
    return std::chrono::steady_clock::now() - start;
  });
  const auto dripped = dripping.get();
  EXPECT_GE(dripped, http::kHeadDeadline - 1s);
  EXPECT_LE(dripped, http::kHeadDeadline + 4s);
  const auto idled = idle.get();
  EXPECT_GE(idled, http::kIdleTimeout - 1s);
  EXPECT_LE(idled, http::kIdleTimeout + 4s);
}

TEST_F(LimitsTest, ConnectionsPastThePerAddressCapAre503) {
  std::vector<std::unique_ptr<RawConnection>> held;
  for (std::size_t i = 0; i < http::kMaxConnectionsPerAddress; ++i) {
    held.push_back(std::make_unique<RawConnection>(service_.port(), "127.0.0.3"));
    ASSERT_TRUE(held.back()->connected());
  }
  RawConnection one_more(service_.port(), "127.0.0.3");
  const auto answer = one_more.answer();
  EXPECT_EQ(status_of(answer), 503) << answer;
  EXPECT_NE(answer.find("too_many_connections"), std::string::npos);
  expect_serving();  // from another address
  held.pop_back();
  // A freed place is taken again (the close reaches the service first).
  for (int attempt = 0; attempt < 50; ++attempt) {
    RawConnection again(service_.port(), "127.0.0.3");
    again.send(request("GET", "/api/auth/me"));
    if (status_of(again.answer()) == 401) return;
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "a place freed at the cap was never given again";
}

}  // namespace
}  // namespace vemtra::service::testing
