// The change feed. Each account has one revision counter that every change
// it can see raises. A clip is visible to a user exactly when the user's
// feed holds a live row for it; that row carries the user's revision of the
// clip's last change, which is the `rev` the user sees on the record. A
// deleted clip leaves a tombstone row. Team clips are visible to every
// member: a change to one raises every member's counter.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "model/accounts.h"

namespace vemtra::service::model {

// The users who see a clip of this team, or of this owner when there is no
// team: the team's members, or the owner alone.
std::vector<std::string> audience(db::Connection& c, const std::optional<std::string>& team_id,
                                  const std::string& owner_id);

// Raises each user's counter and records the clip's change (or deletion) in
// their feeds. Answers the new revision of `caller_id` (0 when not among them).
std::int64_t record_change(db::Connection& c, const std::string& clip_id,
                           const std::vector<std::string>& users, bool deleted,
                           const std::string& caller_id);

// Whether `user_id` can see the clip (and so may read or change it).
bool can_see(db::Connection& c, const std::string& user_id, const std::string& clip_id);

// The ClipRecord of a clip as `user_id` sees it, or nothing when it is gone
// or not visible to that user.
std::optional<Json> clip_record(db::Connection& c, const std::string& user_id,
                                const std::string& clip_id);

// ClipPage: the newest visible clips (pinned first), the account's counter,
// the waiting pairing requests, and `nextCursor` (an offset, or null).
Result<Json> list_page(db::Database& db, const Caller& caller, std::int64_t limit,
                       std::int64_t offset);

// ChangePage: records and tombstones after `since` in apply order, `rev`
// to ask from next, `hasMore`, and the waiting pairing requests.
Result<Json> changes_page(db::Database& db, const Caller& caller, std::int64_t since,
                          std::int64_t limit);

}  // namespace vemtra::service::model
