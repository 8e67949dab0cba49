// The pairing relay walked by three devices of one account, over HTTP
// against the real binary.
#include <gtest/gtest.h>

#include "harness.h"

namespace vemtra::service::testing {
namespace {

class PairingApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // One account, three devices: the approver signs up and the other two log in with the same
    // email, so every request below stays within one account; the labels passed here are what
    // pairing listings show, as "New laptop" does in the first test.
    approver = sign_up(service, "p@example.com", nullptr, "desktop", "Work PC");
    requester = log_in(service, "p@example.com", "New laptop");
    third = log_in(service, "p@example.com", "Phone");
  }

  // Opens a pairing from the requester and returns its id. A failed status is reported without
  // stopping the test, in which case the id comes back as an empty string.
  std::string start() {
    const auto started = requester.post(
        "/api/e2ee/pairings", {{"publicKey", public_key('R')}, {"commit", std::string(64, 'c')}});
    EXPECT_EQ(started.status, 201) << started.raw;
    return started.body.value("id", "");
  }

  Json claim_body(char seed) {
    return {{"approverPublic", base64_32(seed)}, {"approverNonce", base64_32('n')}};
  }
  // Reading the feed from revision 0 returns every pairing currently offered to the calling
  // device.
  Json pairings_of(Api& api) { return api.get("/api/clips/changes?since=0").body["pairings"]; }

  // Members are built in declaration order, so the directory exists before the service uses it and
  // the service exists before each Api takes its origin; reordering these fields would break
  // construction.
  TempDir dir;
  ServiceProcess service{dir.path() / "data"};
  Api approver{service.origin()}, requester{service.origin()}, third{service.origin()};
};

TEST_F(PairingApi, ClaimRevealApproveAndFinish) {
  const auto id = start();
  const std::string path = "/api/e2ee/pairings/" + id;

  EXPECT_EQ(pairings_of(requester), Json::array());  // never its own request
  EXPECT_EQ(pairings_of(approver), (Json::array({{{"id", id},
                                                  {"label", "New laptop"},
                                                  {"deviceType", "desktop"},
                                                  {"claimedElsewhere", false}}})));
  // The same offer also appears in the plain clip listing, not only in the change feed.
  EXPECT_EQ(approver.get("/api/clips").body["pairings"].size(), 1u);

  auto view = requester.get(path).body;
  EXPECT_EQ(view["role"], "requester");
  EXPECT_EQ(view["denied"], false);
  EXPECT_EQ(view["requesterPublic"], public_key('R'));
  EXPECT_EQ(view["commit"], std::string(64, 'c'));
  // Before any claim, only the requester's own key and commit are filled in.
  for (const char* field : {"requesterNonce", "approverPublic", "approverNonce", "sealed"})
    EXPECT_TRUE(view[field].is_null());

  // The requester cannot reveal before a claim, nor claim its own request.
  EXPECT_EQ(requester.post(path + "/reveal", {{"nonce", base64_32('r')}}).status, 409);
  EXPECT_EQ(requester.post(path + "/claim", claim_body('a')).status, 403);

  EXPECT_EQ(approver.post(path + "/claim", claim_body('a')).status, 204);
  EXPECT_EQ(approver.post(path + "/claim", claim_body('a')).status,
            204);  // a retry of the same claim
  EXPECT_EQ(approver.get(path).body["role"], "approver");
  // claimedElsewhere depends on who asks: it is true for a device that did not claim and false for
  // the claimer.
  EXPECT_EQ(pairings_of(third)[0]["claimedElsewhere"], true);
  EXPECT_EQ(pairings_of(approver)[0]["claimedElsewhere"], false);
  const auto second_claim = third.post(path + "/claim", claim_body('t'));
  EXPECT_EQ(second_claim.status, 409);
  EXPECT_EQ(second_claim.error_code(), "pairing_claimed");
  // A refused claim gives the third device no role, so it cannot read the pairing as a
  // participant.
  EXPECT_TRUE(third.get(path).body["role"].is_null());

  // Approval needs the revealed nonce, and only the claiming device approves.
  EXPECT_EQ(approver.post(path + "/approve", {{"sealed", sealed_box("key")}}).status, 409);
  EXPECT_EQ(requester.post(path + "/reveal", {{"nonce", base64_32('r')}}).status, 204);
  // Once revealed, the nonce is fixed; a later reveal with a different value is refused.
  EXPECT_EQ(requester.post(path + "/reveal", {{"nonce", base64_32('x')}}).status, 409);
  EXPECT_EQ(third.post(path + "/approve", {{"sealed", sealed_box("evil")}}).status, 403);
  EXPECT_EQ(approver.post(path + "/approve", {{"sealed", sealed_box("key")}}).status, 204);

  // After approval the requester can read everything. approverPublic is base64_32('a') because the
  // claim used claim_body('a').
  view = requester.get(path).body;
  EXPECT_EQ(view["requesterNonce"], base64_32('r'));
  EXPECT_EQ(view["approverPublic"], base64_32('a'));
  EXPECT_EQ(view["approverNonce"], base64_32('n'));
  EXPECT_EQ(view["sealed"], sealed_box("key"));
  EXPECT_EQ(pairings_of(approver), Json::array());  // answered: no longer offered

  // The requester ends its own request: gone for everyone.
  EXPECT_EQ(requester.del(path).status, 204);
  EXPECT_EQ(requester.get(path).status, 404);
  EXPECT_EQ(approver.get(path).status, 404);
}

// When another device on the account deletes a request it does not own, the request is marked
// denied rather than removed. It disappears from offers and can no longer be claimed.
TEST_F(PairingApi, CancelByAnotherDeviceDeniesTheRequester) {
  const auto id = start();
  const std::string path = "/api/e2ee/pairings/" + id;
  EXPECT_EQ(third.del(path).status, 204);
  EXPECT_EQ(requester.get(path).body["denied"], true);
  EXPECT_EQ(pairings_of(approver), Json::array());
  EXPECT_EQ(approver.post(path + "/claim", claim_body('a')).status, 409);
}

TEST_F(PairingApi, OtherAccountsAndBadBodiesAreRefused) {
  const auto id = start();
  auto stranger = sign_up(service, "stranger@example.com");
  const std::string path = "/api/e2ee/pairings/" + id;
  // Another account gets 404 for read, claim and delete alike, the same answer as for a pairing
  // that does not exist.
  EXPECT_EQ(stranger.get(path).status, 404);
  EXPECT_EQ(stranger.post(path + "/claim", claim_body('s')).status, 404);
  EXPECT_EQ(stranger.del(path).status, 404);
  EXPECT_EQ(pairings_of(stranger), Json::array());
  // The stranger's refused delete left the request undenied.
  EXPECT_EQ(requester.get(path).body["denied"], false);

  EXPECT_EQ(
      approver
          .post(path + "/claim", {{"approverPublic", "short"}, {"approverNonce", base64_32('n')}})
          .error_message(),
      "Expected 32 bytes, base64");
  EXPECT_EQ(
      requester
          .post("/api/e2ee/pairings", {{"publicKey", "abc.def"}, {"commit", std::string(64, 'c')}})
          .error_message(),
      "Invalid public key");
  // The same 64-character commit in uppercase is refused, so the check depends on letter case and
  // not only on length.
  EXPECT_EQ(requester
                .post("/api/e2ee/pairings",
                      {{"publicKey", public_key('R')}, {"commit", std::string(64, 'C')}})
                .error_message(),
            "Invalid");
  EXPECT_EQ(approver.post(path + "/approve", {{"sealed", "s2.abc"}}).error_message(),
            "Invalid input: must start with \"s1.\"");
}

}  // namespace
}  // namespace vemtra::service::testing
