// Log-in throttling against the real binary: a guesser is slowed with 429
// and Retry-After, per account and per address, while a person who mistypes
// and everyone else logging in at the same time are never held up.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.h"
#include "raw_connection.h"

namespace vemtra::service::testing {
namespace {

using namespace std::chrono_literals;

class LoginThrottleTest : public ::testing::Test {
 protected:
  LoginThrottleTest() : service_(dir_.path() / "data") {
    for (const char* email : {"alice@example.com", "bob@example.com", "carol@example.com"}) {
      sign_up(service_, email);
    }
  }

  struct Reply {
    int status = 0;
    std::string retry_after;
  };
  // One log-in from the loopback address `source`.
  Reply log_in(const std::string& email, const std::string& password, const char* source) {
    const std::string body =
        Json{{"email", email}, {"password", password}, {"deviceType", "desktop"}}.dump();
    RawConnection raw(service_.port(), source);
    raw.send(
        "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string answer = raw.answer();
    Reply reply{status_of(answer), {}};
    const auto at = answer.find("Retry-After: ");
    if (at != std::string::npos)
      reply.retry_after = answer.substr(at + 13, answer.find('\r', at) - at - 13);
    return reply;
  }

  TempDir dir_;
  ServiceProcess service_;
};

constexpr const char* kPassword = "correct horse";  // what sign_up registers

TEST_F(LoginThrottleTest, AGuesserOfOneAccountIsSlowedAndTheOthersAreNot) {
  // A person's few mistakes and then the right password: never a wait.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(log_in("carol@example.com", "typo", "127.0.0.4").status, 401);
  EXPECT_EQ(log_in("carol@example.com", kPassword, "127.0.0.4").status, 200);

  // The guesser's free failures, then a refusal that names its wait.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(log_in("alice@example.com", "guess", "127.0.0.2").status, 401) << i;
  const Reply refused = log_in("alice@example.com", "guess", "127.0.0.2");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.retry_after, "1");
  // Even the right password waits: the wait is the account's, whoever asks.
  EXPECT_EQ(log_in("alice@example.com", kPassword, "127.0.0.3").status, 429);

  // Meanwhile a bystander logs in from elsewhere at once.
  EXPECT_EQ(log_in("bob@example.com", kPassword, "127.0.0.3").status, 200);

  // After the wait the owner gets in, and that clears the account's failures.
  std::this_thread::sleep_for(1100ms);
  EXPECT_EQ(log_in("alice@example.com", kPassword, "127.0.0.3").status, 200);
  EXPECT_EQ(log_in("alice@example.com", "typo", "127.0.0.3").status, 401);
}

TEST_F(LoginThrottleTest, AGuesserAcrossAccountsMeetsTheAddressLimit) {
  // Twenty-one failures spread over accounts (the free twenty and one more,
  // none past an account's own limit), then the address itself must wait,
  // whatever account it tries.
  const char* accounts[] = {"alice@example.com", "bob@example.com", "nobody@example.com",
                            "carol@example.com"};
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(log_in(accounts[i % 4], "guess", "127.0.0.5").status, 401) << i;
  }
  const Reply refused = log_in("dave@example.com", "guess", "127.0.0.5");
  EXPECT_EQ(refused.status, 429);
  EXPECT_FALSE(refused.retry_after.empty());
  EXPECT_EQ(log_in("bob@example.com", kPassword, "127.0.0.6").status, 200) << "another address";
}

TEST_F(LoginThrottleTest, ManyGuessesAtOnceDoNotMakeOthersBusy) {
  // A burst of parallel guesses: past the free ones they are refused before
  // any password hash, so a bystander's log-in still gets its turn.
  std::vector<std::thread> burst;
  burst.reserve(24);
  std::atomic<int> refused{0};
  for (int i = 0; i < 24; ++i) {
    burst.emplace_back([&] {
      if (log_in("alice@example.com", "guess", "127.0.0.7").status == 429) ++refused;
    });
  }
  const Reply bystander = log_in("bob@example.com", kPassword, "127.0.0.8");
  for (auto& t : burst) t.join();
  EXPECT_EQ(bystander.status, 200);
  EXPECT_GE(refused.load(), 24 - 6);
}

}  // namespace
}  // namespace vemtra::service::testing
