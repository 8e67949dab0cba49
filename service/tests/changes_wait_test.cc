// The change feed held back for news (`wait`), over HTTP against the real
// binary.
#include <gtest/gtest.h>

#include <chrono>

#include "harness.h"
#include "raw_connection.h"

namespace vemtra::service::testing {
namespace {

using Clock = std::chrono::steady_clock;

class ChangesWait : public ::testing::Test {
 protected:
  void SetUp() override {
    laptop = sign_up(service, "w@example.com", nullptr, "desktop", "Laptop");
    register_key(laptop, key_id('a'), 'A');
    desktop = log_in(service, "w@example.com", "Desktop");
  }

  // Sends a waiting request of `api`'s device on a connection of its own.
  std::unique_ptr<RawConnection> wait_for_news(const Api& api, std::int64_t since, int seconds) {
    auto connection = std::make_unique<RawConnection>(service.port());
    connection->send("GET /api/clips/changes?since=" + std::to_string(since) +
                     "&wait=" + std::to_string(seconds) +
                     " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + api.token() + "\r\n\r\n");
    return connection;
  }

  static Json body_of(const std::string& answer) {
    return Json::parse(answer.substr(answer.find("\r\n\r\n") + 4));
  }

  std::string create(Api& api, int n, const std::string& key) {
    const auto made = api.post("/api/clips", {{"content", envelope(key, "Y2xpcA==")},
                                              {"encrypted", true},
                                              {"contentHash", content_hash(n)},
                                              {"deviceSource", "desktop"}});
    EXPECT_EQ(made.status, 201) << made.raw;
    return made.body["clip"].value("id", "");
  }

  TempDir dir;
  ServiceProcess service{dir.path() / "data"};
  Api laptop{service.origin()}, desktop{service.origin()};
};

// Another account's clip must not end the wait (it would answer an empty
// page); the account's own clip from its other device does, with the clip.
TEST_F(ChangesWait, AClipOfTheAccountAnswersAndAnotherAccountsDoesNot) {
  auto other = sign_up(service, "other@example.com");
  register_key(other, key_id('b'), 'B');
  const auto since = laptop.get("/api/clips/changes?since=0").body["rev"].get<std::int64_t>();
  auto waiting = wait_for_news(laptop, since, 20);
  create(other, 1, key_id('b'));
  const auto id = create(desktop, 2, key_id('a'));
  const auto answer = waiting->answer();
  ASSERT_EQ(status_of(answer), 200) << answer;
  EXPECT_NE(answer.find("X-Changes-Wait: 30\r\n"), std::string::npos) << answer;
  const auto page = body_of(answer);
  ASSERT_EQ(page["changes"].size(), 1u) << answer;
  EXPECT_EQ(page["changes"][0]["id"], id);
  EXPECT_EQ(page["rev"], since + 1);
}

TEST_F(ChangesWait, WithoutNewsTheWaitEndsInAnEmptyPageAndWithoutWaitNothingChanges) {
  create(desktop, 1, key_id('a'));
  const auto start = Clock::now();
  const auto waited = laptop.get("/api/clips/changes?since=1&wait=1");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(950));
  EXPECT_EQ(waited.status, 200);
  EXPECT_EQ(waited.body, (Json{{"changes", Json::array()},
                               {"rev", 1},
                               {"hasMore", false},
                               {"pairings", Json::array()}}));
  EXPECT_EQ(waited.header("X-Changes-Wait"), "30");

  // News already there answers at once, as does a request without `wait`,
  // which says nothing of waiting.
  EXPECT_EQ(laptop.get("/api/clips/changes?since=0&wait=30").body["changes"].size(), 1u);
  const auto plain = laptop.get("/api/clips/changes?since=1");
  EXPECT_FALSE(plain.headers.count("X-Changes-Wait"));
  EXPECT_EQ(plain.header("Access-Control-Expose-Headers"),
            "ETag, Content-Length, Content-Range, Content-Disposition");

  const auto too_long = laptop.get("/api/clips/changes?since=1&wait=31");
  EXPECT_EQ(too_long.status, 400);
  EXPECT_EQ(too_long.error_message(), "Number must be less than or equal to 30");
}

// A step of a pairing request ends the waits of the account's devices, the
// requester's included, though its own request is never listed to it.
TEST_F(ChangesWait, APairingStepAnswersTheRequestersWait) {
  const auto started = laptop.post(
      "/api/e2ee/pairings", {{"publicKey", public_key('R')}, {"commit", std::string(64, 'c')}});
  ASSERT_EQ(started.status, 201) << started.raw;
  const auto since = laptop.get("/api/clips/changes?since=0").body["rev"].get<std::int64_t>();
  auto waiting = wait_for_news(laptop, since, 20);
  const auto start = Clock::now();
  const auto claimed =
      desktop.post("/api/e2ee/pairings/" + started.body["id"].get<std::string>() + "/claim",
                   {{"approverPublic", base64_32('P')}, {"approverNonce", base64_32('n')}});
  ASSERT_EQ(claimed.status, 204) << claimed.raw;
  const auto answer = waiting->answer();
  EXPECT_EQ(status_of(answer), 200) << answer;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vemtra::service::testing
