// Teams and their keys. The service never holds a team key: it keeps, per
// key, one sealed share per member, and says which members lack a share of
// a key the team uses. A team without `currentKeyId` (new, or rotated after
// a member left) gets a new key from the first member device that makes one.
#pragma once

#include <nlohmann/json.hpp>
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

// {teams: [TeamKeyState]} for every team of the caller.
Result<Json> team_key_states(db::Database& db, const Caller& caller);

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
