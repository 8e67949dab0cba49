/*
 * Keeps team membership and, per team key, one sealed share per member inside database
 * transactions; the service stores shares but never opens them. team_state joins teams,
 * team_shares, team_members and users to tell a caller which shares it can still open, which
 * members have keys, and which keys in use each member lacks for its current public key.
 * create_team_key and add_team_shares store shares sealed with the caller's registered key for
 * members' current keys. The admin operations change membership, record feed changes and clear
 * current_key_id so a member device makes a fresh key.
 */
#include "model/teams.h"

#include "base/clock.h"
#include "base/crypto.h"
#include "model/feed.h"

namespace vemtra::service::model {
namespace {

ApiError team_not_found() { return not_found("Team not found"); }

// Answers nothing for an unknown user; maybe_text also lets a user row without a key answer
// nothing.
std::optional<std::string> public_key_of(db::Connection& c, const std::string& user_id) {
  db::Statement s(c, "SELECT public_key FROM users WHERE id = ?");
  return s.bind(1, user_id).step() ? s.maybe_text(0) : std::nullopt;
}

// The caller's registered public key, which seals every share it hands out.
Result<std::string> sealer_key(db::Connection& c, const Caller& caller) {
  auto key = public_key_of(c, caller.user_id);
  if (!key) return conflict("Register this account's encryption key first", "no_account_key");
  return *key;
}

// A member's current public key; shares can only be sealed for members with one.
Result<std::string> recipient_key(db::Connection& c, const std::string& team_id,
                                  const std::string& user_id) {
  // Membership is checked first, so a non-member with a key is refused just like a member without
  // one. The key answered here is stored as recipient_public_key, tying the share to the key it
  // was sealed for.
  auto key = is_member(c, team_id, user_id) ? public_key_of(c, user_id) : std::nullopt;
  if (!key) return bad_request("Shares can only go to team members with an encryption key");
  return *key;
}

void put_share(db::Connection& c, const std::string& team_id, const std::string& key_id,
               const std::string& user_id, const std::string& sealed, const std::string& sealer,
               const std::string& recipient) {
  // OR REPLACE overwrites a row that clashes on a unique constraint, so sealing again replaces the
  // earlier share; add_team_shares checks first so a share that still opens is kept.
  db::Statement(
      c,
      "INSERT OR REPLACE INTO team_shares(team_id, key_id, user_id, sealed, sealer_public_key, "
      "recipient_public_key) VALUES(?,?,?,?,?,?)")
      .bind_all(team_id, key_id, user_id, sealed, sealer, recipient)
      .run();
}

std::vector<std::string> team_clip_ids(db::Connection& c, const std::string& team_id) {
  std::vector<std::string> ids;
  // created_at then id gives a fixed order even when two clips share a timestamp.
  db::Statement s(c, "SELECT id FROM clips WHERE team_id = ? ORDER BY created_at, id");
  s.bind(1, team_id);
  while (s.step()) ids.push_back(s.text(0));
  return ids;
}

bool team_exists(db::Connection& c, const std::string& team_id) {
  return db::Statement(c, "SELECT 1 FROM teams WHERE id = ?").bind(1, team_id).step();
}

// The step result on the teams row is not checked: this is called only for teams the caller is a
// member of.
TeamKeyState team_state(db::Connection& c, const Caller& caller, const std::string& team_id) {
  db::Statement t(c, "SELECT current_key_id, latest_key_id FROM teams WHERE id = ?");
  t.bind(1, team_id).step();
  TeamKeyState state{
      .team_id = team_id, .current_key_id = t.maybe_text(0), .latest_key_id = t.maybe_text(1)};

  // Matching recipient_public_key to the user's present public_key drops shares sealed for a key
  // the caller has since replaced, so only shares it can still open are listed.
  db::Statement s(c,
                  "SELECT s.key_id, s.sealer_public_key, s.sealed FROM team_shares s JOIN users u "
                  "ON u.id = s.user_id "
                  "WHERE s.team_id = ? AND s.user_id = ? AND s.recipient_public_key = u.public_key "
                  "ORDER BY s.key_id");
  s.bind_all(team_id, caller.user_id);
  while (s.step()) state.shares.push_back({s.text(0), s.text(1), s.text(2)});

  db::Statement m(c,
                  "SELECT u.id, u.public_key FROM team_members m JOIN users u ON u.id = m.user_id "
                  "WHERE m.team_id = ? AND u.public_key IS NOT NULL ORDER BY u.id");
  m.bind(1, team_id);
  while (m.step()) state.members.push_back({m.text(0), m.text(1)});

  // Keys the team uses: the current one and every key a team clip is sealed
  // with. A member lacks a key when no share is sealed for its current
  // public key.
  db::Statement g(c,
                  "SELECT k.key_id, u.id, u.public_key FROM team_keys k "
                  "JOIN team_members m ON m.team_id = k.team_id JOIN users u ON u.id = m.user_id "
                  "WHERE k.team_id = ? AND u.public_key IS NOT NULL "
                  "AND (k.key_id = ? OR EXISTS (SELECT 1 FROM clips c WHERE c.team_id = k.team_id "
                  "AND c.key_id = k.key_id)) "
                  "AND NOT EXISTS (SELECT 1 FROM team_shares s WHERE s.team_id = k.team_id AND "
                  "s.key_id = k.key_id "
                  "AND s.user_id = u.id AND s.recipient_public_key = u.public_key) ORDER BY "
                  "k.created_at, k.key_id, u.id");
  // The second parameter is the current key id; when it is null, k.key_id = NULL is never true, so
  // only keys some team clip uses count. Example: key A is current and a clip uses key B; a member
  // holding a share of A only gives one row, (B, that member).
  g.bind_all(team_id, state.current_key_id);
  while (g.step()) state.missing.push_back({g.text(0), g.text(1), g.text(2)});
  return state;
}

}  // namespace

bool is_member(db::Connection& c, const std::string& team_id, const std::string& user_id) {
  return db::Statement(c, "SELECT 1 FROM team_members WHERE team_id = ? AND user_id = ?")
      .bind_all(team_id, user_id)
      .step();
}

std::optional<std::string> current_team_key(db::Connection& c, const std::string& team_id) {
  db::Statement s(c, "SELECT current_key_id FROM teams WHERE id = ?");
  return s.bind(1, team_id).step() ? s.maybe_text(0) : std::nullopt;
}

Result<std::vector<TeamKeyState>> team_key_states(db::Database& db, const Caller& caller) {
  return db.read([&](db::Connection& c) -> Result<std::vector<TeamKeyState>> {
    std::vector<TeamKeyState> teams;
    // Each team's state is read inside the same read transaction, so the list is one consistent
    // snapshot.
    db::Statement t(c, "SELECT team_id FROM team_members WHERE user_id = ? ORDER BY team_id");
    t.bind(1, caller.user_id);
    while (t.step()) teams.push_back(team_state(c, caller, t.text(0)));
    return teams;
  });
}

Status create_team_key(db::Database& db, const Caller& caller, const std::string& team_id,
                       const validation::TeamKeyCreation& request) {
  return db.write([&](db::Connection& c) -> Status {
    // A non-member gets the same 404 as an unknown team.
    if (!is_member(c, team_id, caller.user_id)) return team_not_found();
    auto sealer = sealer_key(c, caller);
    if (!sealer) return sealer.error();
    db::Statement t(c, "SELECT current_key_id, latest_key_id FROM teams WHERE id = ?");
    t.bind(1, team_id).step();
    const auto& key_id = request.key_id;
    // The request names the latest key it saw; this passes only while that is still the team's
    // latest_key_id, so a key made by another member in between makes the request stale.
    const bool stale = t.maybe_text(1) != request.previous_key_id;
    const bool known = db::Statement(c, "SELECT 1 FROM team_keys WHERE team_id = ? AND key_id = ?")
                           .bind_all(team_id, key_id)
                           .step();
    // A current key, a stale previous key or a key id this team already used all answer the same
    // 409 team_key_exists.
    if (!t.is_null(0) || stale || known) {
      return conflict("This team already got a new key from another member", "team_key_exists");
    }
    // Every share must go to a member with a key; the first one that does not ends the call with
    // that 400.
    for (const auto& share : request.shares) {
      auto recipient = recipient_key(c, team_id, share.user_id);
      if (!recipient) return recipient.error();
      put_share(c, team_id, key_id, share.user_id, share.sealed, *sealer, *recipient);
    }
    // previous_key_id takes the old latest key, chaining each new key to the one before it.
    db::Statement(c,
                  "INSERT INTO team_keys(team_id, key_id, previous_key_id, created_by, created_at) "
                  "VALUES(?,?,?,?,?)")
        .bind_all(team_id, key_id, t.maybe_text(1), caller.user_id, clock::format_iso(c.now()))
        .run();
    // Both columns point at the new key. Removal and rotation later clear only current_key_id, so
    // latest_key_id still serves the stale check of the next create.
    db::Statement(c, "UPDATE teams SET current_key_id = ?, latest_key_id = ? WHERE id = ?")
        .bind_all(key_id, key_id, team_id)
        .run();
    return {};
  });
}

Status add_team_shares(db::Database& db, const Caller& caller, const std::string& team_id,
                       const validation::TeamSharesAddition& request) {
  return db.write([&](db::Connection& c) -> Status {
    if (!is_member(c, team_id, caller.user_id)) return team_not_found();
    auto sealer = sealer_key(c, caller);
    if (!sealer) return sealer.error();
    for (const auto& share : request.shares) {
      const auto& key_id = share.key_id;
      const auto& user_id = share.user_id;
      // The key must already belong to this team; an unknown key id is refused with 400 and never
      // creates a key.
      if (!db::Statement(c, "SELECT 1 FROM team_keys WHERE team_id = ? AND key_id = ?")
               .bind_all(team_id, key_id)
               .step()) {
        return bad_request("That key isn't one of this team's keys");
      }
      auto recipient = recipient_key(c, team_id, user_id);
      if (!recipient) return recipient.error();
      // A share that still opens for the member stays: a second sealer
      // cannot replace a good share with a bad one.
      db::Statement held(c,
                         "SELECT recipient_public_key FROM team_shares WHERE team_id = ? AND "
                         "key_id = ? AND user_id = ?");
      // A held share whose recipient key differs from the member's current key fails this test and
      // is overwritten below.
      if (held.bind_all(team_id, key_id, user_id).step() && held.text(0) == *recipient) continue;
      put_share(c, team_id, key_id, user_id, share.sealed, *sealer, *recipient);
    }
    return {};
  });
}

Result<std::string> create_team(db::Database& db, const std::string& name,
                                const std::vector<std::string>& emails) {
  return db.write([&](db::Connection& c) -> Result<std::string> {
    // The insert leaves current_key_id unset, so the team waits for a member device to make its
    // first key.
    const auto id = crypto::new_uuid();
    db::Statement(c, "INSERT INTO teams(id, name, created_at) VALUES(?,?,?)")
        .bind_all(id, name, clock::format_iso(c.now()))
        .run();
    for (const auto& email : emails) {
      auto user = user_id_by_email(c, email);
      if (!user) return user.error();
      // OR IGNORE makes a repeated e-mail in the list harmless; an unknown e-mail returns the
      // lookup's error.
      db::Statement(c, "INSERT OR IGNORE INTO team_members(team_id, user_id) VALUES(?,?)")
          .bind_all(id, *user)
          .run();
    }
    return id;
  });
}

Status add_team_member(db::Database& db, const std::string& team_id, const std::string& email) {
  return db.write([&](db::Connection& c) -> Status {
    if (!team_exists(c, team_id)) return team_not_found();
    auto user = user_id_by_email(c, email);
    if (!user) return user.error();
    // Adding someone who is already a member succeeds and records nothing.
    if (is_member(c, team_id, *user)) return {};
    db::Statement(c, "INSERT INTO team_members(team_id, user_id) VALUES(?,?)")
        .bind_all(team_id, *user)
        .run();
    // Each clip the team already has gets a change recorded for the new member; removal makes the
    // same call with true.
    for (const auto& clip : team_clip_ids(c, team_id))
      record_change(c, clip, {*user}, false, *user);
    return {};
  });
}

Status remove_team_member(db::Database& db, const std::string& team_id, const std::string& email) {
  return db.write([&](db::Connection& c) -> Status {
    if (!team_exists(c, team_id)) return team_not_found();
    auto user = user_id_by_email(c, email);
    if (!user) return user.error();
    if (!is_member(c, team_id, *user)) return not_found(email + " is not a member of this team");
    // Changes are recorded while the user is still a member; then the user's shares of every key
    // go, and clearing current_key_id makes the remaining members create a key the removed user
    // never receives.
    for (const auto& clip : team_clip_ids(c, team_id)) record_change(c, clip, {*user}, true, *user);
    db::Statement(c, "DELETE FROM team_members WHERE team_id = ? AND user_id = ?")
        .bind_all(team_id, *user)
        .run();
    db::Statement(c, "DELETE FROM team_shares WHERE team_id = ? AND user_id = ?")
        .bind_all(team_id, *user)
        .run();
    db::Statement(c, "UPDATE teams SET current_key_id = NULL WHERE id = ?").bind(1, team_id).run();
    return {};
  });
}

Status rotate_team_key(db::Database& db, const std::string& team_id) {
  return db.write([&](db::Connection& c) -> Status {
    if (!team_exists(c, team_id)) return team_not_found();
    // Only current_key_id is cleared; shares and latest_key_id stay, so a create_team_key naming
    // the latest key as its previous one succeeds.
    db::Statement(c, "UPDATE teams SET current_key_id = NULL WHERE id = ?").bind(1, team_id).run();
    return {};
  });
}

}  // namespace vemtra::service::model
