// Teams and their keys. The service never holds a team key: it keeps, per
// key, one sealed share per member, and says which members lack a share of
// a key the team uses. A team without `currentKeyId` (new, or rotated after
// a member left) gets a new key from the first member device that makes one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "model/accounts.h"

namespace vemtra::service::model {

bool is_member(db::Connection& c, const std::string& team_id, const std::string& user_id);

// The team's current key id; nothing when it has none. REQUIRES: team exists.
std::optional<std::string> current_team_key(db::Connection& c, const std::string& team_id);

// A share of a team key sealed for the caller's current public key.
struct HeldShare {
  std::string key_id;
  std::string sealer_public_key;
  std::string sealed;
};

// A member with a registered key: shares can be sealed for it.
struct MemberKey {
  std::string user_id;
  std::string public_key;
};

// A key the team uses that a member has no share of for its current key.
struct MissingShare {
  std::string key_id;
  std::string user_id;
  std::string public_key;
};

struct TeamKeyState {
  std::string team_id;
  std::optional<std::string> current_key_id;  // none until a member makes one
  std::optional<std::string> latest_key_id;
  std::vector<HeldShare> shares{};
  std::vector<MemberKey> members{};
  std::vector<MissingShare> missing{};
};

// The key state of every team of the caller.
Result<std::vector<TeamKeyState>> team_key_states(db::Database& db, const Caller& caller);

// Records a new current key with its first shares. 404 unless the caller is
// a member; 409 `team_key_exists` when the team has a current key or its
// latest key is no longer the request's previous key.
Status create_team_key(db::Database& db, const Caller& caller, const std::string& team_id,
                       const validation::TeamKeyCreation& request);

// Adds shares of existing team keys for members who lack them (a share
// sealed for a member's earlier public key counts as lacking).
Status add_team_shares(db::Database& db, const Caller& caller, const std::string& team_id,
                       const validation::TeamSharesAddition& request);

// Admin operations. Each fails with 404 for an unknown team or e-mail.
Result<std::string> create_team(db::Database& db, const std::string& name,
                                const std::vector<std::string>& emails);
Status add_team_member(db::Database& db, const std::string& team_id, const std::string& email);
// Removing a member rotates the team key and takes the team's clips out of
// the member's feed.
Status remove_team_member(db::Database& db, const std::string& team_id, const std::string& email);
Status rotate_team_key(db::Database& db, const std::string& team_id);

}  // namespace vemtra::service::model
