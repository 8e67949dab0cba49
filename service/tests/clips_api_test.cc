// Clips and the change feed over HTTP against the real binary.
#include <gtest/gtest.h>

#include <cctype>

#include "harness.h"

namespace vemtra::service::testing {
namespace {

// Fixture that gives each test a fresh temporary data folder, a service process running on it, and
// alice signed up with key 'a' registered. Members are built in declaration order, so `dir` must
// exist before `service` uses its path, and `service` before `alice` reads its origin.
class ClipsApi : public ::testing::Test {
 protected:
  // Replaces the unsigned-in `alice` with the client that `sign_up` returns. The key is registered
  // because creates without one fail with `e2ee_key`, as
  // `RefusesAnythingButAnEnvelopeUnderTheAccountKey` shows.
  void SetUp() override {
    alice = sign_up(service, "alice@example.com");
    register_key(alice, key_id('a'), 'A');
  }

  // Builds a create body that the service accepts. `n` picks the content hash, so equal `n` values
  // dedupe into one clip and distinct ones make new clips. `key` selects the envelope's key, which
  // defaults to alice's.
  Json clip_body(int n, const std::string& key = key_id('a')) {
    return {{"content", envelope(key, "Y2xpcA==")},
            {"encrypted", true},
            {"contentHash", content_hash(n)},
            {"deviceSource", "desktop"}};
  }

  TempDir dir;
  ServiceProcess service{dir.path() / "data"};
  Api alice{service.origin()};
};

// The account's revision counter moves by one for each step: 1 on create, 2 on the dedupe, 3 on
// the pin, 4 on the delete.
TEST_F(ClipsApi, CreateDedupePinDeleteRaiseTheRevisionAndLeaveATombstone) {
  const auto made = alice.post("/api/clips", clip_body(1));
  ASSERT_EQ(made.status, 201) << made.raw;
  const auto clip = made.body["clip"];
  EXPECT_EQ(clip["rev"], 1);
  EXPECT_EQ(clip["encrypted"], true);
  EXPECT_EQ(clip["contentType"], "text");
  EXPECT_EQ(clip["target"], "all");
  EXPECT_TRUE(clip["teamId"].is_null());
  EXPECT_TRUE(clip["author"].is_null());
  EXPECT_TRUE(clip["file"].is_null());
  const auto id = clip["id"].get<std::string>();

  // The same keyed hash again raises the existing clip instead of adding one.
  const auto again = alice.post("/api/clips", clip_body(1));
  // A dedupe answers 200, not 201. The id stays the same, and only the revision and `lastCopiedAt`
  // move.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["clip"]["id"], id);
  EXPECT_EQ(again.body["clip"]["rev"], 2);
  EXPECT_GE(again.body["clip"]["lastCopiedAt"].get<std::string>(),
            clip["lastCopiedAt"].get<std::string>());
  EXPECT_EQ(again.body["clip"]["createdAt"], clip["createdAt"]);

  // UUIDs compare without regard to case: an upper-case id names the clip.
  std::string upper_id = id;
  // The cast to unsigned char keeps `std::toupper` defined for bytes above 127.
  for (auto& c : upper_id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto pinned = alice.patch("/api/clips/" + upper_id, {{"isPinned", true}});
  EXPECT_EQ(pinned.body["clip"]["id"], id);
  EXPECT_EQ(pinned.body["clip"]["isPinned"], true);
  EXPECT_EQ(pinned.body["clip"]["rev"], 3);

  // Three writes to one clip yield a single feed entry, carrying its latest revision.
  auto feed = alice.get("/api/clips/changes?since=0").body;
  ASSERT_EQ(feed["changes"].size(), 1u);  // only the clip's newest state
  EXPECT_EQ(feed["changes"][0]["rev"], 3);
  EXPECT_EQ(feed["rev"], 3);
  EXPECT_EQ(feed["hasMore"], false);
  EXPECT_EQ(feed["pairings"], Json::array());

  // After the delete, the feed holds only a tombstone of id, `deleted` and rev 4. Later deletes
  // and patches answer 404, and the listing is empty but still reports rev 4.
  EXPECT_EQ(alice.del("/api/clips/" + id).status, 204);
  feed = alice.get("/api/clips/changes?since=3").body;
  EXPECT_EQ(feed["changes"], (Json::array({{{"id", id}, {"deleted", true}, {"rev", 4}}})));
  EXPECT_EQ(alice.del("/api/clips/" + id).status, 404);
  EXPECT_EQ(alice.patch("/api/clips/" + id, {{"isPinned", false}}).status, 404);
  const auto page = alice.get("/api/clips").body;
  EXPECT_EQ(page["clips"], Json::array());
  EXPECT_EQ(page["rev"], 4);
}

// The plain, unencrypted and hash-less bodies all get the same upgrade message. A wrong content
// type gets a validation error instead, which is why it is left out of the loop.
TEST_F(ClipsApi, RefusesAnythingButAnEnvelopeUnderTheAccountKey) {
  const std::string update = "Update vemtra: every clip is end-to-end encrypted now";
  auto plain = clip_body(1);
  plain["content"] = "hello";
  auto unencrypted = clip_body(1);
  unencrypted["encrypted"] = false;
  auto no_hash = clip_body(1);
  no_hash.erase("contentHash");
  auto bad_type = clip_body(1);
  bad_type["contentType"] = "image";
  for (const auto& body : {plain, unencrypted, no_hash}) {
    const auto answer = alice.post("/api/clips", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.error_message(), update) << body.dump();
  }
  EXPECT_EQ(alice.post("/api/clips", bad_type).error_message(),
            "Invalid enum value. Expected 'text' | 'link' | 'code', received 'image'");

  // `key_id('f')` was never registered for alice, so this envelope counts as stale and is refused
  // with 409.
  const auto stale = alice.post("/api/clips", clip_body(2, key_id('f')));
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.error_code(), "e2ee_key");
  auto keyless = sign_up(service, "keyless@example.com");
  EXPECT_EQ(keyless.post("/api/clips", clip_body(3)).error_code(), "e2ee_key");
  auto team_clip = clip_body(4);
  team_clip["teamId"] = "7d0c2a4e-8f67-4a4c-9a52-8a1f0d6b2c11";
  EXPECT_EQ(alice.post("/api/clips", team_clip).status, 404);
  // None of the refused creates raised the counter, so it still reads 0.
  EXPECT_EQ(alice.get("/api/clips/changes").body["rev"], 0);
}

// With 250 creates, the feed pages at 200: `since=0` gives revs 1..200 with `hasMore`, and
// `since=200` gives the last 50.
TEST_F(ClipsApi, TwoHundredFiftyChangesArriveInTwoPages) {
  // Each `n` yields a distinct hash, so create `n` becomes a new clip with rev `n+1`.
  for (int n = 0; n < 250; ++n) ASSERT_EQ(alice.post("/api/clips", clip_body(n)).status, 201);
  const auto first = alice.get("/api/clips/changes?since=0").body;
  ASSERT_EQ(first["changes"].size(), 200u);
  EXPECT_EQ(first["hasMore"], true);
  EXPECT_EQ(first["rev"], 200);
  EXPECT_EQ(first["changes"][0]["rev"], 1);
  EXPECT_EQ(first["changes"][199]["rev"], 200);
  const auto second =
      alice.get("/api/clips/changes?since=" + std::to_string(first["rev"].get<int>())).body;
  ASSERT_EQ(second["changes"].size(), 50u);
  EXPECT_EQ(second["hasMore"], false);
  EXPECT_EQ(second["rev"], 250);
  EXPECT_FALSE(second["changes"][49].contains("contentHash"));  // the keyed hash is not echoed

  const auto page = alice.get("/api/clips?limit=100").body;
  ASSERT_EQ(page["clips"].size(), 100u);
  EXPECT_EQ(page["rev"], 250);
  EXPECT_EQ(page["clips"][0]["rev"], 250);  // newest first
  // The cursor here equals the 100 clips returned so far. It is not the rev of the page's last
  // clip, which would be 151.
  EXPECT_EQ(page["nextCursor"], 100);
  EXPECT_EQ(alice.get("/api/clips").body["clips"].size(), 50u);  // default limit
  // A cursor beyond the counter (a restored database) replays the whole feed.
  EXPECT_EQ(alice.get("/api/clips/changes?since=9999").body["changes"].size(), 200u);
}

// Each query below must fail with 400 and exactly this validation message.
TEST_F(ClipsApi, QueriesAreCheckedAsNumbers) {
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"/api/clips/changes?since=abc", "Expected number, received string"},
      {"/api/clips/changes?since=-1", "Number must be greater than or equal to 0"},
      {"/api/clips/changes?since=1.5", "Expected integer, received float"},
      {"/api/clips?limit=0", "Number must be greater than or equal to 1"},
      {"/api/clips?limit=201", "Number must be less than or equal to 200"},
      {"/api/clips?cursor=0", "Number must be greater than 0"},
  };
  for (const auto& c : cases) {
    const auto answer = alice.get(c.path);
    EXPECT_EQ(answer.status, 400) << c.path;
    EXPECT_EQ(answer.error_message(), c.message) << c.path;
  }
}

// Bob gets 404 rather than 403 on alice's clip, so the answer does not reveal that the clip
// exists.
TEST_F(ClipsApi, AnotherAccountCannotSeeOrTouchTheClips) {
  const auto id = alice.post("/api/clips", clip_body(1)).body["clip"]["id"].get<std::string>();
  auto bob = sign_up(service, "bob@example.com");
  register_key(bob, key_id('b'), 'B');
  EXPECT_EQ(bob.patch("/api/clips/" + id, {{"isPinned", true}}).status, 404);
  EXPECT_EQ(bob.del("/api/clips/" + id).status, 404);
  EXPECT_EQ(bob.get("/api/clips/" + id + "/file").status, 404);
  EXPECT_EQ(bob.get("/api/clips/changes").body["changes"], Json::array());
  EXPECT_EQ(bob.get("/api/clips").body["clips"], Json::array());
  // Bob's clip with the same hash is his own: no dedupe across accounts.
  auto bobs = clip_body(1, key_id('b'));
  // The hash matches alice's first clip, but it is created anew under bob, and alice still has one
  // change.
  EXPECT_EQ(bob.post("/api/clips", bobs).status, 201);
  EXPECT_EQ(alice.get("/api/clips/changes").body["changes"].size(), 1u);
  // A malformed id answers 404, the same as an unknown clip.
  EXPECT_EQ(alice.del("/api/clips/not-a-uuid").status, 404);
}

}  // namespace
}  // namespace vemtra::service::testing
