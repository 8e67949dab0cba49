// Accounts over HTTP against the real binary: sign-up and log-in refusals
// with the Client's messages, sessions per device, bans, settings, the
// account key and CORS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "harness.h"

namespace vemtra::service::testing {
namespace {

// Each test gets a fresh temporary directory, a service process on its data directory and a client
// without a token; members are built in declaration order, so the directory exists before the
// service starts.
class AccountsApi : public ::testing::Test {
 protected:
  TempDir dir;
  ServiceProcess service{dir.path() / "data"};
  Api anonymous{service.origin()};
};

// device_type is a Json so a case can send a word outside the device enum, such as "tablet".
Json body(std::string email, std::string password, Json device_type = "desktop") {
  return {{"email", std::move(email)},
          {"password", std::move(password)},
          {"deviceType", std::move(device_type)}};
}

// Only the first violation of each body is reported, so each case breaks one rule with the others
// valid.
TEST_F(AccountsApi, SignInRefusalsCarryTheFirstViolationsMessage) {
  sign_up(service, "taken@example.com");
  struct Case {
    const char* path;
    Json body;
    int status;
    const char* message;
  };
  // 250 characters plus "@b.co" make 255, one over the 254 limit.
  const std::string long_email = std::string(250, 'a') + "@b.co";  // 255 characters
  const Case cases[] = {
      {"/api/auth/signup", body("a@b.co", "1234567"), 400,
       "Password must be at least 8 characters"},
      {"/api/auth/signup", body("not-an-email", "12345678"), 400, "Enter a valid email"},
      {"/api/auth/signup", body("a..b@example.com", "12345678"), 400, "Enter a valid email"},
      {"/api/auth/signup", body(".a@example.com", "12345678"), 400, "Enter a valid email"},
      // the form is checked before the length
      {"/api/auth/signup", body(long_email, "1"), 400,
       "String must contain at most 254 character(s)"},
      {"/api/auth/signup", body("a@b.co", std::string(201, 'p')), 400,
       "String must contain at most 200 character(s)"},
      {"/api/auth/signup", body("a@b.co", "12345678", "tablet"), 400,
       "Invalid enum value. Expected 'desktop' | 'mobile' | 'web', received 'tablet'"},
      {"/api/auth/signup", {{"email", "a@b.co"}, {"password", "12345678"}}, 400, "Required"},
      {"/api/auth/signup", body("taken@example.com", "12345678"), 409,
       "An account with this email already exists"},
      {"/api/auth/login", body("a@b.co", ""), 400, "String must contain at least 1 character(s)"},
      {"/api/auth/login", body("taken@example.com", "wrong password"), 401,
       "Wrong email or password"},
      {"/api/auth/login", body("nobody@example.com", "correct horse"), 401,
       "Wrong email or password"},
  };
  // The body is dumped with each failure to show which case it was.
  for (const auto& c : cases) {
    const auto answer = anonymous.post(c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump();
    EXPECT_EQ(answer.error_message(), c.message) << c.body.dump();
  }
  // Text that is not JSON fails before any rule, with the code invalid_request rather than a rule
  // message.
  const auto not_json = anonymous.send("POST", "/api/auth/signup", "{oops");
  EXPECT_EQ(not_json.status, 400);
  EXPECT_EQ(not_json.error_code(), "invalid_request");
}

// Sign-up normalises the address, so a log-in in another case finds the same account; me then
// shows a fresh account with no key, no teams and the default settings.
TEST_F(AccountsApi, EmailIsTrimmedAndLowerCasedAndMeDescribesTheAccount) {
  const auto up =
      anonymous.post("/api/auth/signup", body("  Mixed.Case@Example.COM ", "correct horse"));
  ASSERT_EQ(up.status, 201) << up.raw;
  EXPECT_EQ(up.body["user"]["email"], "mixed.case@example.com");
  EXPECT_EQ(up.body["token"].get<std::string>().size(), 64u);

  const auto in =
      anonymous.post("/api/auth/login", body("MIXED.case@example.com", "correct horse"));
  ASSERT_EQ(in.status, 200) << in.raw;
  Api api(service.origin(), in.body["token"]);
  const auto me = api.get("/api/auth/me");
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["user"]["id"], up.body["user"]["id"]);
  EXPECT_EQ(me.body["e2ee"],
            (Json{{"keyId", nullptr}, {"publicKey", nullptr}, {"legacy", nullptr}}));
  EXPECT_EQ(me.body["teams"], Json::array());
  EXPECT_EQ(me.body["settings"], (Json{{"announcement", nullptr},
                                       {"maintenance", false},
                                       {"signupsEnabled", true},
                                       {"fileSharingEnabled", true},
                                       {"minDesktopVersion", nullptr},
                                       {"minMobileVersion", nullptr}}));
}

// Two sessions of one account: logging one out gives 204 and then 401 for that token only, and a
// well-formed but unknown 64-character token is also refused.
TEST_F(AccountsApi, LogoutEndsOnlyThatDevicesToken) {
  auto first = sign_up(service, "two@example.com");
  auto second = log_in(service, "two@example.com");
  EXPECT_EQ(first.post("/api/auth/logout").status, 204);
  EXPECT_EQ(first.get("/api/auth/me").status, 401);
  EXPECT_EQ(second.get("/api/auth/me").status, 200);
  EXPECT_EQ(anonymous.get("/api/auth/me").status, 401);
  EXPECT_EQ(Api(service.origin(), std::string(64, 'a')).get("/api/clips").status, 401);
}

// next must be a path on this site: both a protocol-relative "//" address and a full URL are
// refused with 400.
TEST_F(AccountsApi, WebLinksStayOnTheServicesOwnSite) {
  auto api = sign_up(service, "web@example.com");
  const auto link = api.post("/api/auth/web-link", {{"next", "/#download"}});
  ASSERT_EQ(link.status, 200) << link.raw;
  EXPECT_EQ(link.body["url"], service.origin() + "/#download");
  EXPECT_EQ(api.post("/api/auth/web-link", {{"next", "//elsewhere.example/"}}).status, 400);
  EXPECT_EQ(api.post("/api/auth/web-link", {{"next", "https://elsewhere.example/"}}).status, 400);
}

TEST_F(AccountsApi, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  // Only the head of the request is sent: the refusal must come without the
  // service waiting for (or holding) the announced 5 MiB.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Connects directly to the service's port on loopback so the head can be sent without a body.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(service.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // 5242880 is 5 × 1024 × 1024 bytes, announced but never sent.
  const std::string head =
      "POST /api/clips HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
      "application/json\r\nContent-Length: 5242880\r\n\r\n";
  ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  // A five-second receive timeout keeps recv from blocking the test if no answer comes.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string answer;
  char buffer[1024];
  // Reads until "}}", taken as the end of the JSON error body, or until the peer closes or the
  // timeout ends the read.
  while (answer.find("}}") == std::string::npos) {
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // rfind at position 0 tests that the answer starts with the 413 status line.
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"too_large\""), std::string::npos) << answer;
}

// The admin tool works on the same data directory; a ban refuses a session's reads and a fresh
// log-in alike, unbanning restores the old token, and banning an unknown address exits non-zero.
TEST_F(AccountsApi, BannedAccountIsRefusedEverywhereUntilUnbanned) {
  auto api = sign_up(service, "bad@example.com");
  ASSERT_EQ(run_admin(dir.path() / "data", {"ban", "bad@example.com"}), 0);
  for (const auto& answer :
       {api.get("/api/auth/me"), api.get("/api/clips/changes"),
        anonymous.post("/api/auth/login", body("bad@example.com", "correct horse"))}) {
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.error_code(), "banned");
    EXPECT_EQ(answer.error_message(), "This account has been suspended");
  }
  ASSERT_EQ(run_admin(dir.path() / "data", {"unban", "bad@example.com"}), 0);
  EXPECT_EQ(api.get("/api/auth/me").status, 200);
  EXPECT_NE(run_admin(dir.path() / "data", {"ban", "nobody@example.com"}), 0);
}

// Two settings calls merge, since the second leaves the first's maintenance and announcement in
// place; a misspelled key, an unknown level and text that is not JSON each exit non-zero and leave
// the announcement as it was.
TEST_F(AccountsApi, SettingsMergeIntoAccountInfoAndSwitchSignUpsOff) {
  auto api = sign_up(service, "s@example.com");
  std::string out;
  ASSERT_EQ(
      run_admin(dir.path() / "data",
                {"settings",
                 R"({"maintenance":true,"announcement":{"text":"Back soon","level":"warning"}})"},
                &out),
      0);
  ASSERT_EQ(run_admin(dir.path() / "data", {"settings", R"({"signupsEnabled":false})"}), 0);
  const auto settings = api.get("/api/auth/me").body["settings"];
  EXPECT_EQ(settings["maintenance"], true);
  EXPECT_EQ(settings["announcement"], (Json{{"text", "Back soon"}, {"level", "warning"}}));
  EXPECT_EQ(settings["signupsEnabled"], false);
  const auto refused =
      anonymous.post("/api/auth/signup", body("late@example.com", "correct horse"));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.error_code(), "signups_disabled");
  // Unknown or malformed settings change nothing.
  EXPECT_NE(run_admin(dir.path() / "data", {"settings", R"({"maintenence":true})"}), 0);
  EXPECT_NE(run_admin(dir.path() / "data",
                      {"settings", R"({"announcement":{"text":"x","level":"loud"}})"}),
            0);
  EXPECT_NE(run_admin(dir.path() / "data", {"settings", "not json"}), 0);
  EXPECT_EQ(api.get("/api/auth/me").body["settings"]["announcement"]["level"], "warning");
}

// Registering the same key again succeeds, a different key gives 409 unless replace is true, and a
// replacement answers 204 and shows in me.
TEST_F(AccountsApi, KeyRegistrationConflictsUnlessReplacing) {
  auto api = sign_up(service, "k@example.com");
  register_key(api, key_id('a'), 'A');
  auto e2ee = api.get("/api/auth/me").body["e2ee"];
  EXPECT_EQ(e2ee["keyId"], key_id('a'));
  EXPECT_EQ(e2ee["publicKey"], public_key('A'));

  register_key(api, key_id('a'), 'A');  // the same key again is fine
  const auto other =
      api.put("/api/e2ee/key", {{"keyId", key_id('b')}, {"publicKey", public_key('B')}});
  EXPECT_EQ(other.status, 409);
  EXPECT_EQ(other.error_code(), "key_conflict");
  const auto replaced = api.put(
      "/api/e2ee/key", {{"keyId", key_id('b')}, {"publicKey", public_key('B')}, {"replace", true}});
  EXPECT_EQ(replaced.status, 204);
  EXPECT_EQ(api.get("/api/auth/me").body["e2ee"]["keyId"], key_id('b'));

  const auto bad_id = api.put("/api/e2ee/key", {{"keyId", "ABC"}, {"publicKey", public_key('B')}});
  EXPECT_EQ(bad_id.error_message(), "Invalid key id");
  // Dropping four characters of the encoded key makes it too short, which gives "Invalid public
  // key".
  auto short_dh = public_key('B');
  short_dh.resize(short_dh.size() - 4);  // 31 bytes of X25519 key
  const auto bad_key = api.put("/api/e2ee/key", {{"keyId", key_id('b')}, {"publicKey", short_dh}});
  EXPECT_EQ(bad_key.error_message(), "Invalid public key");
}

// A legacy record set by the admin tool appears in me until the account registers its own key,
// after which legacy is null; an admin call with a malformed key exits non-zero.
TEST_F(AccountsApi, LegacyRecordIsDeliveredUntilAKeyIsRegistered) {
  auto api = sign_up(service, "old@example.com");
  const std::string key = base64_32('k');
  ASSERT_EQ(run_admin(dir.path() / "data", {"legacy", "old@example.com", "--key", key,
                                            "--passphrase", "hunter2", "--iterations", "100000"}),
            0);
  const auto legacy = api.get("/api/auth/me").body["e2ee"]["legacy"];
  EXPECT_EQ(legacy["iterations"], 100000);
  EXPECT_EQ(legacy["wrappedKey"].get<std::string>().size(), 80u);
  EXPECT_EQ(legacy["salt"].get<std::string>().size(), 24u);
  EXPECT_NE(run_admin(dir.path() / "data",
                      {"legacy", "old@example.com", "--key", "short", "--passphrase", "x"}),
            0);

  register_key(api, key_id('c'), 'C');
  EXPECT_TRUE(api.get("/api/auth/me").body["e2ee"]["legacy"].is_null());
}

// A preflight from a non-web origin is answered 204 with Authorization allowed; that preflight,
// one to storage and a 401 refusal each carry exactly one wildcard Allow-Origin header and expose
// ETag.
TEST_F(AccountsApi, EveryRouteAnswersCrossOriginCallers) {
  const httplib::Headers preflight = {
      {"Origin", "tauri://localhost"},
      {"Access-Control-Request-Method", "POST"},
      {"Access-Control-Request-Headers", "authorization, content-type"}};
  const auto api_preflight = anonymous.send("OPTIONS", "/api/clips", "", preflight);
  EXPECT_EQ(api_preflight.status, 204);
  EXPECT_NE(api_preflight.header("Access-Control-Allow-Headers").find("Authorization"),
            std::string::npos);
  const auto storage_preflight = anonymous.send("OPTIONS", "/storage/u/x", "", preflight);
  const auto refusal = anonymous.get("/api/auth/me");
  // Counting the header also checks that it is not sent twice.
  for (const auto* answer : {&api_preflight, &storage_preflight, &refusal}) {
    EXPECT_EQ(answer->headers.count("Access-Control-Allow-Origin"), 1u);
    EXPECT_EQ(answer->header("Access-Control-Allow-Origin"), "*");
    EXPECT_NE(answer->header("Access-Control-Expose-Headers").find("ETag"), std::string::npos);
  }
}

}  // namespace
}  // namespace vemtra::service::testing
