// State rules of the feed, pairings and team keys on a real SQLite database
// in a temporary folder and on a clock the test moves: the cases that need
// time to pass or rows seen from several accounts' sides at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "model/accounts.h"
#include "model/clips.h"
#include "model/feed.h"
#include "model/file_keys.h"
#include "model/pairings.h"
#include "model/teams.h"

namespace vemtra::service::model {
namespace {

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("vemtra-model-test-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    auto opened = db::Database::open(folder / "service.db", 2, [this] { return now; });
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    db = std::move(*opened);
    alice = account("alice@example.com", std::string(32, 'a'));
    bob = account("bob@example.com", std::string(32, 'b'));
  }
  void TearDown() override {
    db.reset();
    std::filesystem::remove_all(folder);
  }

  Caller account(const std::string& email, const std::string& key_id) {
    auto up = sign_up(*db, {email, "correct horse", "desktop", ""});
    EXPECT_TRUE(up.ok());
    return device_of(email, key_id);
  }
  Caller device_of(const std::string& email, const std::string& key_id = {}) {
    auto in = log_in(*db, {email, "correct horse", "desktop", "x"});
    auto caller = authenticate(*db, in->token);
    if (!key_id.empty()) {
      EXPECT_TRUE(register_key(*db, *caller, {.key_id = key_id, .public_key = "pk-" + email}).ok());
    }
    return *caller;
  }
  validation::NewClip clip(int hash, const std::string& key_id,
                           const std::optional<std::string>& team = std::nullopt) {
    char digits[65];
    std::snprintf(digits, sizeof digits, "%064d", hash);
    return {.content = "e2." + key_id + ".QQ==",
            .content_hash = std::string("h1:") + digits,
            .team_id = team};
  }
  // A team's first key, with no shares yet.
  static validation::TeamKeyCreation first_key(const std::string& key_id) {
    return {key_id, std::nullopt, {}};
  }
  void sql(const char* text) {
    auto done = db->write([&](db::Connection& c) -> Status {
      c.exec(text);
      return {};
    });
    ASSERT_TRUE(done.ok());
  }

  std::filesystem::path folder;
  clock::TimePoint now = std::chrono::system_clock::now();
  std::unique_ptr<db::Database> db;
  Caller alice, bob;
};

TEST_F(ModelTest, TeamClipsRaiseEachMembersOwnCounterAndDedupeOnlyWithinTheirOwner) {
  auto team = create_team(*db, "Team", {"alice@example.com", "bob@example.com"});
  ASSERT_TRUE(team.ok());
  ASSERT_TRUE(create_team_key(*db, alice, *team, first_key(std::string(32, 'e'))).ok());
  // Bob's counter is ahead of Alice's before the team clip arrives.
  for (int n = 0; n < 3; ++n)
    ASSERT_TRUE(create_clip(*db, bob, clip(n, std::string(32, 'b'))).ok());
  auto own = create_clip(*db, alice, clip(7, std::string(32, 'a')));
  auto shared = create_clip(*db, alice, clip(7, std::string(32, 'e'), *team));
  ASSERT_TRUE(own.ok() && shared.ok());
  EXPECT_TRUE(shared->created);  // same hash, other owner: a clip of its own
  EXPECT_NE(own->clip.id, shared->clip.id);
  EXPECT_EQ(shared->clip.rev, 2);

  const auto bobs = changes_page(*db, bob, 3, 200);
  ASSERT_EQ(bobs->changes.size(), 1u);
  EXPECT_EQ(bobs->changes[0].id, shared->clip.id);
  EXPECT_EQ(bobs->changes[0].rev, 4);  // Bob's revision, not Alice's

  auto again = create_clip(*db, bob, clip(7, std::string(32, 'e'), *team));
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->clip.id, shared->clip.id);
  EXPECT_EQ(changes_page(*db, alice, 2, 200)->changes[0].rev, 3);
}

// The clock stands still here, so every clip is copied in the same instant.
TEST_F(ModelTest, ClipsCopiedInOneInstantAreListedNewestFirst) {
  for (int n = 0; n < 5; ++n)
    ASSERT_TRUE(create_clip(*db, alice, clip(n, std::string(32, 'a'))).ok());
  const auto page = list_page(*db, alice, 10, 0);
  ASSERT_TRUE(page.ok());
  std::vector<std::int64_t> revs;
  for (const auto& c : page->clips) revs.push_back(c.rev);
  EXPECT_EQ(revs, (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
}

// A team clip belongs to the team, not to whoever sent it first: another
// member sending the same text moves the existing clip up for everyone.
TEST_F(ModelTest, AnotherMembersCopyOfATeamClipRaisesTheTeamsClip) {
  auto team = create_team(*db, "Team", {"alice@example.com", "bob@example.com"});
  ASSERT_TRUE(team.ok());
  ASSERT_TRUE(create_team_key(*db, alice, *team, first_key(std::string(32, 'e'))).ok());
  auto first = create_clip(*db, alice, clip(9, std::string(32, 'e'), *team));
  ASSERT_TRUE(first.ok() && first->created);
  sql("UPDATE clips SET last_copied_at = '2020-01-01T00:00:00.000Z'");

  auto again = create_clip(*db, bob, clip(9, std::string(32, 'e'), *team));
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->clip.id, first->clip.id);
  EXPECT_GT(again->clip.last_copied_at, "2020-01-01T00:00:00.000Z");
  EXPECT_GT(again->clip.rev, first->clip.rev);
  const auto alices = changes_page(*db, alice, first->clip.rev, 200);
  ASSERT_EQ(alices->changes.size(), 1u);
  ASSERT_TRUE(alices->changes[0].record.has_value());
  EXPECT_EQ(alices->changes[0].id, first->clip.id);
  EXPECT_EQ(alices->changes[0].record->last_copied_at, again->clip.last_copied_at);
  auto count = db->read([&](db::Connection& c) -> Result<std::int64_t> {
    db::Statement s(c, "SELECT COUNT(*) FROM clips WHERE team_id = ?");
    s.bind(1, *team).step();
    return s.int64(0);
  });
  EXPECT_EQ(*count, 1);
}

TEST_F(ModelTest, PairingRequestsExpireAfterFifteenMinutes) {
  auto laptop = device_of("alice@example.com");
  auto started = start_pairing(*db, laptop, {.public_key = "pk", .commit = std::string(64, 'c')});
  ASSERT_TRUE(started.ok());
  const auto id = *started;
  auto waiting = [&] {
    return db->read([&](db::Connection& c) -> Result<std::vector<PairingSummary>> {
      return waiting_pairings(c, alice);
    });
  };
  auto list = waiting();
  EXPECT_EQ(list->size(), 1u);

  now += std::chrono::seconds(kPairingLifetimeSeconds);
  EXPECT_TRUE(pairing_view(*db, laptop, id).ok()) << "alive to the last second";
  now += std::chrono::seconds(1);
  EXPECT_EQ(pairing_view(*db, laptop, id).error().status, 404);
  EXPECT_EQ(
      claim_pairing(*db, alice, id, {.approver_public = "p", .approver_nonce = "n"}).error().status,
      404);
  list = waiting();
  EXPECT_EQ(list->size(), 0u);
}

TEST_F(ModelTest, MissingSharesFollowTheKeysTheTeamUses) {
  auto team = create_team(*db, "Team", {"alice@example.com"});
  const auto k1 = std::string(32, '1');
  const auto k2 = std::string(32, '2');
  ASSERT_TRUE(
      create_team_key(*db, alice, *team, {k1, std::nullopt, {{alice.user_id, "s1.a", k1}}}).ok());
  ASSERT_TRUE(create_clip(*db, alice, clip(1, k1, *team)).ok());
  ASSERT_TRUE(rotate_team_key(*db, *team).ok());
  ASSERT_TRUE(create_team_key(*db, alice, *team, {k2, k1, {{alice.user_id, "s1.b", k2}}}).ok());
  ASSERT_TRUE(add_team_member(*db, *team, "bob@example.com").ok());

  // Bob lacks the current key and the old key a clip still uses.
  auto state = team_key_states(*db, alice)->at(0);
  ASSERT_EQ(state.missing.size(), 2u);
  EXPECT_EQ(state.missing[0].key_id, k1);
  EXPECT_EQ(state.missing[1].key_id, k2);
  EXPECT_EQ(state.missing[0].user_id, bob.user_id);

  // An old key no clip uses any more is not asked for.
  auto removed = db->write([&](db::Connection& c) -> Status {
    c.exec("DELETE FROM clips");
    return {};
  });
  ASSERT_TRUE(removed.ok());
  state = team_key_states(*db, alice)->at(0);
  ASSERT_EQ(state.missing.size(), 1u);
  EXPECT_EQ(state.missing[0].key_id, k2);

  // A good share is not replaced by a second sealer.
  ASSERT_TRUE(add_team_shares(*db, alice, *team, {{{bob.user_id, "s1.first", k2}}}).ok());
  ASSERT_TRUE(add_team_shares(*db, bob, *team, {{{bob.user_id, "s1.second", k2}}}).ok());
  EXPECT_EQ(team_key_states(*db, bob)->at(0).shares.at(0).sealed, "s1.first");
}

TEST_F(ModelTest, MigrationLeavesFilesAndEncryptedClipsAlone) {
  auto text = seed_plain_clip(*db, {.email = "alice@example.com", .content = "hello"});
  auto file = seed_plain_clip(*db, {.email = "alice@example.com",
                                    .content = "a.png",
                                    .content_type = validation::ContentType::kImage,
                                    .file = ClipFile{"u/x/1", "a.png", "image/png"},
                                    .file_size = 3});
  ASSERT_TRUE(text.ok() && file.ok());
  ASSERT_TRUE(file->file.has_value());
  EXPECT_EQ(file->file->name, "a.png");
  EXPECT_EQ(file->file->size, 3);
  EXPECT_EQ(file->file->mime, "image/png");
  const auto sealed = "e2." + std::string(32, 'a') + ".QQ==";
  const validation::Migration items{{{text->id, sealed, "h1:1"}, {file->id, sealed, "h1:2"}}};
  ASSERT_TRUE(migrate_clips(*db, alice, items).ok());
  const auto migrated = changes_page(*db, alice, 0, 200);
  ASSERT_TRUE(migrated->changes.back().record.has_value());
  EXPECT_EQ(migrated->changes.back().record->content_type, validation::ContentType::kText);
  ASSERT_TRUE(migrate_clips(*db, alice, items).ok());  // a second run changes nothing
  EXPECT_EQ(changes_page(*db, alice, 0, 200)->rev, migrated->rev);
  const auto plain = *plaintext_clips(*db, alice);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].id, file->id);
  EXPECT_EQ(plain[0].content_type, validation::ContentType::kImage);
  EXPECT_EQ(plaintext_clips(*db, bob)->size(), 0u);
}

TEST_F(ModelTest, MigrationTakesOnlyTheCallersOwnClipsUnderAKeyCreateWouldTake) {
  auto team = create_team(*db, "Team", {"alice@example.com", "bob@example.com"});
  ASSERT_TRUE(team.ok());
  const auto team_key = std::string(32, 'e');
  ASSERT_TRUE(create_team_key(*db, alice, *team, first_key(team_key)).ok());
  auto seed = [&](const std::string& email, const std::optional<std::string>& team_id) {
    auto made = seed_plain_clip(*db, {.email = email, .content = "secret", .team_id = team_id});
    EXPECT_TRUE(made.ok());
    return made->id;
  };
  const auto bobs_team_clip = seed("bob@example.com", *team);
  const auto alices_team_clip = seed("alice@example.com", *team);
  const auto alices_own_clip = seed("alice@example.com", std::nullopt);
  auto envelope = [](const std::string& key_id) { return "e2." + key_id + ".QQ=="; };
  auto migrate = [&](const std::string& id, const std::string& key_id) {
    return migrate_clips(*db, alice, {{{id, envelope(key_id), "h1:1"}}});
  };

  // Alice sees Bob's plain team clip but may not write it: refused, and not listed for her.
  const auto refused = migrate(bobs_team_clip, team_key);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().status, 403);
  EXPECT_EQ(refused.error().code, "not_author");
  std::vector<std::string> listed;
  const auto plain = plaintext_clips(*db, alice);
  for (const auto& c : *plain) listed.push_back(c.id);
  // Made in the same instant, the two come in no set order.
  std::vector<std::string> expected{alices_team_clip, alices_own_clip};
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  // Keys create would refuse: another account's key, an old team key, no key id.
  for (const auto& [id, key_id] :
       std::vector<std::pair<std::string, std::string>>{{alices_own_clip, std::string(32, 'b')},
                                                        {alices_team_clip, std::string(32, 'a')},
                                                        {alices_own_clip, "not-a-key-id"}}) {
    const auto wrong = migrate(id, key_id);
    ASSERT_FALSE(wrong.ok()) << key_id;
    EXPECT_EQ(wrong.error().code, "e2ee_key") << key_id;
  }
  // A refused item leaves the whole request undone.
  const auto mixed = migrate_clips(*db, alice,
                                   {{{alices_own_clip, envelope(std::string(32, 'a')), "h1:1"},
                                     {bobs_team_clip, envelope(team_key), "h1:2"}}});
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(plaintext_clips(*db, alice)->size(), 2u);

  ASSERT_TRUE(migrate(alices_team_clip, team_key).ok());
  ASSERT_TRUE(migrate(alices_own_clip, std::string(32, 'a')).ok());
  EXPECT_EQ(plaintext_clips(*db, alice)->size(), 0u);
  EXPECT_EQ(plaintext_clips(*db, bob)->size(), 1u);
}

// How SQLite would run the sweep's lookup, its plan lines joined.
std::string file_key_plan(const std::filesystem::path& file) {
  db::Connection c(file);
  db::Statement s(c, std::string("EXPLAIN QUERY PLAN ") + kFileKeyNamedSql);
  s.bind(1, "some/object");
  std::string plan;
  while (s.step()) plan += s.text(3) + "\n";
  return plan;
}

// A table scan per object would make every sweep cost clips × objects.
TEST_F(ModelTest, TheOrphanSweepLooksClipsUpByIndexInNewAndUpgradedFiles) {
  const auto file = folder / "service.db";
  EXPECT_NE(file_key_plan(file).find("INDEX clips_file_key (file_key=?)"), std::string::npos)
      << file_key_plan(file);

  // A file of the first layout, as older versions wrote it.
  db.reset();
  {
    db::Connection c(file);
    c.exec("DROP INDEX clips_file_key; PRAGMA user_version = 1;");
  }
  EXPECT_EQ(file_key_plan(file).find("clips_file_key"), std::string::npos);
  auto reopened = db::Database::open(file, 1);
  ASSERT_TRUE(reopened.ok()) << reopened.error().message;
  EXPECT_NE(file_key_plan(file).find("INDEX clips_file_key (file_key=?)"), std::string::npos)
      << file_key_plan(file);
}

}  // namespace
}  // namespace vemtra::service::model
