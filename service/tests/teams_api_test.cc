// Teams over HTTP against the real binary: key creation and its 409, shares,
// missing shares, team clips in every member's feed, and removal.
#include <gtest/gtest.h>

#include "harness.h"

namespace vemtra::service::testing {
namespace {

class TeamsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    alice = sign_up(service, "alice@example.com", &alice_id);
    bob = sign_up(service, "bob@example.com", &bob_id);
    register_key(alice, key_id('a'), 'A');
    register_key(bob, key_id('b'), 'B');
    ASSERT_EQ(run_admin(data(), {"team-create", "Design", "alice@example.com", "bob@example.com"},
                        &team_id),
              0);
    teams = "/api/e2ee/teams/" + team_id;
  }

  std::filesystem::path data() const { return dir.path() / "data"; }
  Json state_of(Api& api) { return api.get("/api/e2ee/teams").body["teams"][0]; }
  Json team_clip(int n, const std::string& key) {
    return {{"content", envelope(key)},  {"encrypted", true}, {"contentHash", content_hash(n)},
            {"deviceSource", "desktop"}, {"teamId", team_id}, {"target", "mobile"}};
  }

  TempDir dir;
  ServiceProcess service{dir.path() / "data"};
  Api alice{service.origin()}, bob{service.origin()};
  std::string alice_id, bob_id, team_id, teams;
};

TEST_F(TeamsApi, FirstKeyWinsAndSharesAreListedPerMember) {
  auto state = state_of(bob);
  EXPECT_EQ(state["teamId"], team_id);
  EXPECT_TRUE(state["currentKeyId"].is_null());
  EXPECT_TRUE(state["latestKeyId"].is_null());
  EXPECT_EQ(state["members"].size(), 2u);
  EXPECT_EQ(alice.get("/api/auth/me").body["teams"],
            (Json::array({{{"id", team_id}, {"name", "Design"}, {"memberCount", 2}}})));

  // Alice's device makes the key with a share for herself only.
  const auto made = alice.post(
      teams + "/keys", {{"keyId", key_id('1')},
                        {"previousKeyId", nullptr},
                        {"shares", {{{"userId", alice_id}, {"sealed", sealed_box("for alice")}}}}});
  ASSERT_EQ(made.status, 204) << made.raw;
  // Bob's device raced and lost.
  const auto late = bob.post(
      teams + "/keys", {{"keyId", key_id('2')},
                        {"previousKeyId", nullptr},
                        {"shares", {{{"userId", bob_id}, {"sealed", sealed_box("for bob")}}}}});
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.error_code(), "team_key_exists");

  state = state_of(alice);
  EXPECT_EQ(state["currentKeyId"], key_id('1'));
  EXPECT_EQ(state["latestKeyId"], key_id('1'));
  EXPECT_EQ(state["shares"], (Json::array({{{"keyId", key_id('1')},
                                            {"sealerPublicKey", public_key('A')},
                                            {"sealed", sealed_box("for alice")}}})));
  EXPECT_EQ(state["missing"],
            (Json::array(
                {{{"keyId", key_id('1')}, {"userId", bob_id}, {"publicKey", public_key('B')}}})));
  EXPECT_EQ(state_of(bob)["shares"], Json::array());

  // Alice hands Bob his share; nothing is missing any more.
  EXPECT_EQ(
      alice
          .post(
              teams + "/shares",
              {{"shares",
                {{{"userId", bob_id}, {"keyId", key_id('1')}, {"sealed", sealed_box("for bob")}}}}})
          .status,
      204);
  EXPECT_EQ(state_of(bob)["shares"][0]["sealed"], sealed_box("for bob"));
  EXPECT_EQ(state_of(bob)["missing"], Json::array());

  // A member who starts over with a new account key lacks the share again.
  EXPECT_EQ(bob.put("/api/e2ee/key",
                    {{"keyId", key_id('c')}, {"publicKey", public_key('C')}, {"replace", true}})
                .status,
            204);
  EXPECT_EQ(state_of(bob)["shares"], Json::array());
  EXPECT_EQ(state_of(alice)["missing"][0]["publicKey"], public_key('C'));

  // Shares only go to members, and only of the team's own keys.
  EXPECT_EQ(
      alice
          .post(teams + "/shares",
                {{"shares",
                  {{{"userId", alice_id}, {"keyId", key_id('9')}, {"sealed", sealed_box("x")}}}}})
          .status,
      400);
  auto stranger = sign_up(service, "eve@example.com");
  EXPECT_EQ(
      stranger
          .post(teams + "/shares",
                {{"shares",
                  {{{"userId", alice_id}, {"keyId", key_id('1')}, {"sealed", sealed_box("x")}}}}})
          .status,
      404);
  EXPECT_EQ(stranger.get("/api/e2ee/teams").body["teams"], Json::array());
}

TEST_F(TeamsApi, TeamClipsReachEveryMemberAndLeaveWithARemovedOne) {
  ASSERT_EQ(alice
                .post(teams + "/keys",
                      {{"keyId", key_id('1')},
                       {"previousKeyId", nullptr},
                       {"shares", {{{"userId", alice_id}, {"sealed", sealed_box("a")}}}}})
                .status,
            204);
  EXPECT_EQ(alice.post("/api/clips", team_clip(1, key_id('9'))).error_code(), "e2ee_key");
  const auto made = alice.post("/api/clips", team_clip(1, key_id('1')));
  ASSERT_EQ(made.status, 201) << made.raw;
  EXPECT_EQ(made.body["clip"]["teamId"], team_id);
  EXPECT_EQ(made.body["clip"]["author"], "alice@example.com");
  EXPECT_EQ(made.body["clip"]["target"], "all");  // team clips go to every device
  const auto id = made.body["clip"]["id"].get<std::string>();

  auto bobs_feed = bob.get("/api/clips/changes?since=0").body;
  ASSERT_EQ(bobs_feed["changes"].size(), 1u);
  EXPECT_EQ(bobs_feed["changes"][0]["id"], id);
  EXPECT_EQ(bobs_feed["changes"][0]["author"], "alice@example.com");
  const auto bob_rev = bobs_feed["rev"].get<int>();

  // Bob pins it: Alice's feed sees the change too, under her own counter.
  EXPECT_EQ(bob.patch("/api/clips/" + id, {{"isPinned", true}}).status, 200);
  EXPECT_EQ(alice.get("/api/clips/changes?since=1").body["changes"][0]["isPinned"], true);
  // The same content again from Bob dedupes within the team.
  EXPECT_EQ(bob.post("/api/clips", team_clip(1, key_id('1'))).body["clip"]["id"], id);

  // A member joining later gets the team's clips in the feed.
  auto carol = sign_up(service, "carol@example.com");
  ASSERT_EQ(run_admin(data(), {"team-add", team_id, "carol@example.com"}), 0);
  EXPECT_EQ(carol.get("/api/clips/changes?since=0").body["changes"][0]["id"], id);

  // Removing Bob rotates the key and withdraws the team's clips from his feed.
  ASSERT_EQ(run_admin(data(), {"team-remove", team_id, "bob@example.com"}), 0);
  const auto after = bob.get("/api/clips/changes?since=" + std::to_string(bob_rev)).body["changes"];
  EXPECT_EQ(after.back(), (Json{{"id", id}, {"deleted", true}, {"rev", after.back()["rev"]}}));
  EXPECT_EQ(bob.patch("/api/clips/" + id, {{"isPinned", false}}).status, 404);
  EXPECT_EQ(bob.get("/api/e2ee/teams").body["teams"], Json::array());
  auto state = state_of(alice);
  EXPECT_TRUE(state["currentKeyId"].is_null());
  EXPECT_EQ(state["latestKeyId"], key_id('1'));
  EXPECT_EQ(alice.post("/api/clips", team_clip(2, key_id('1'))).error_code(), "e2ee_key");

  // The next key names the latest one; a stale previousKeyId is refused.
  EXPECT_EQ(alice
                .post(teams + "/keys",
                      {{"keyId", key_id('2')},
                       {"previousKeyId", nullptr},
                       {"shares", {{{"userId", alice_id}, {"sealed", sealed_box("a2")}}}}})
                .status,
            409);
  EXPECT_EQ(alice
                .post(teams + "/keys",
                      {{"keyId", key_id('2')},
                       {"previousKeyId", key_id('1')},
                       {"shares", {{{"userId", alice_id}, {"sealed", sealed_box("a2")}}}}})
                .status,
            204);
  EXPECT_EQ(run_admin(data(), {"team-rotate", team_id}), 0);
  EXPECT_TRUE(state_of(alice)["currentKeyId"].is_null());
  EXPECT_NE(
      run_admin(data(), {"team-add", "7d0c2a4e-8f67-4a4c-9a52-8a1f0d6b2c11", "carol@example.com"}),
      0);
}

}  // namespace
}  // namespace vemtra::service::testing
