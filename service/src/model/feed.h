// The change feed. Each account has one revision counter that every change
// it can see raises. A clip is visible to a user exactly when the user's
// feed holds a live row for it; that row carries the user's revision of the
// clip's last change, which is the `rev` the user sees on the record. A
// deleted clip leaves a tombstone row. Team clips are visible to every
// member: a change to one raises every member's counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "model/accounts.h"
#include "model/pairings.h"
#include "validation/clip_kinds.h"

namespace vemtra::service::model {

// The stored file behind a file clip, as its readers see it.
struct FileInfo {
  std::string name;
  std::int64_t size = 0;
  std::string mime;
};

// A clip as one user sees it.
struct ClipRecord {
  std::string id;
  std::string content;  // an envelope, or the text of a clip stored before encryption
  validation::ContentType content_type = validation::ContentType::kText;
  validation::DeviceSource device_source = validation::DeviceSource::kDesktop;
  validation::Target target = validation::Target::kAll;
  bool pinned = false;
  std::string created_at;      // ISO-8601
  std::string last_copied_at;  // ISO-8601
  std::int64_t rev = 0;        // this user's revision of the clip's last change
  std::optional<FileInfo> file{};
  std::optional<std::string> team_id{};
  std::optional<std::string> author{};  // the writer's e-mail, on team clips only
  bool encrypted = true;
};

// One entry of a change page: the clip's record, or without one a tombstone
// of a deleted clip.
struct FeedChange {
  std::string id;
  std::int64_t rev = 0;
  std::optional<ClipRecord> record;
};

struct ClipPage {
  std::vector<ClipRecord> clips;
  std::int64_t rev = 0;                     // the account's counter
  std::optional<std::int64_t> next_cursor;  // none after the last page
  std::vector<PairingSummary> pairings;
};

struct ChangePage {
  std::vector<FeedChange> changes;
  std::int64_t rev = 0;  // to ask from next
  bool has_more = false;
  std::vector<PairingSummary> pairings;
};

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
std::optional<ClipRecord> clip_record(db::Connection& c, const std::string& user_id,
                                      const std::string& clip_id);

// The newest visible clips (pinned first), the account's counter, the
// waiting pairing requests, and the next page's cursor (an offset).
Result<ClipPage> list_page(db::Database& db, const Caller& caller, std::int64_t limit,
                           std::int64_t offset);

// Records and tombstones after `since` in apply order, the revision to ask
// from next, whether more follow, and the waiting pairing requests.
Result<ChangePage> changes_page(db::Database& db, const Caller& caller, std::int64_t since,
                                std::int64_t limit);

}  // namespace vemtra::service::model
