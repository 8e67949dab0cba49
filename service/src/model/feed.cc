/*
 * Keeps the per-user feed table that decides visibility and drives client sync. record_change is
 * its only writer: for each user it raises users.rev and upserts that value into the user's row
 * for the clip, so a row's rev is always a value that user's counter reached. The readers share
 * one column list and join, decoded by record_from_row from a given column offset. list_page pages
 * by offset over live rows. changes_page pages by revision over live rows and tombstones alike.
 */
#include "model/feed.h"

#include "model/pairings.h"

namespace vemtra::service::model {
namespace {

// Columns of a ClipRecord, read by record_from_row() starting at `first`.
constexpr const char* kRecordColumns =
    "c.id, c.content, c.content_type, c.device_source, c.target, c.is_pinned, c.created_at, "
    "c.last_copied_at, "
    "c.file_name, c.file_size, c.file_mime, c.team_id, u.email, c.encrypted";
// The inner join to clips drops feed rows whose clip row is gone, so only changes_page, with its
// own LEFT JOIN, sees tombstones of deleted clips.
constexpr const char* kRecordJoin =
    " JOIN clips c ON c.id = f.clip_id LEFT JOIN users u ON u.id = c.author_id ";

// first is the column of c.id: 1 after the leading f.rev of clip_record and list_page, and 3 after
// rev, deleted and clip_id in changes_page. The file exists only when file_name is not NULL.
ClipRecord record_from_row(const db::Statement& s, int first, std::int64_t rev) {
  using namespace validation;
  ClipRecord record{
      .id = s.text(first),
      .content = s.text(first + 1),
      // Rows hold only words of these tables; the fallbacks are never taken.
      .content_type =
          value_named(kContentTypeNames, s.text(first + 2)).value_or(ContentType::kText),
      .device_source =
          value_named(kDeviceSourceNames, s.text(first + 3)).value_or(DeviceSource::kDesktop),
      .target = value_named(kTargetNames, s.text(first + 4)).value_or(Target::kAll),
      .pinned = s.int64(first + 5) != 0,
      .created_at = s.text(first + 6),
      .last_copied_at = s.text(first + 7),
      .rev = rev,
      .team_id = s.maybe_text(first + 11),
      .encrypted = s.int64(first + 13) != 0,
  };
  if (!s.is_null(first + 8))
    record.file = FileInfo{s.text(first + 8), s.int64(first + 9), s.text(first + 10)};
  if (record.team_id) record.author = s.text(first + 12);
  return record;
}

// 0 when the account row is missing.
std::int64_t account_rev(db::Connection& c, const std::string& user_id) {
  db::Statement s(c, "SELECT rev FROM users WHERE id = ?");
  return s.bind(1, user_id).step() ? s.int64(0) : 0;
}

}  // namespace

std::vector<std::string> audience(db::Connection& c, const std::optional<std::string>& team_id,
                                  const std::string& owner_id) {
  if (!team_id) return {owner_id};
  std::vector<std::string> users;
  // Members are returned in a fixed order, so counters are always raised in the same sequence.
  db::Statement s(c, "SELECT user_id FROM team_members WHERE team_id = ? ORDER BY user_id");
  s.bind(1, *team_id);
  while (s.step()) users.push_back(s.text(0));
  return users;
}

// Both statements are prepared once and reset for each user. Example: users A at rev 4 and B at
// rev 9, with A calling, gives A's row 5 and B's row 10, and returns 5. The upsert keeps one row
// per user and clip that carries only the latest change, and a deletion turns it into a tombstone.
std::int64_t record_change(db::Connection& c, const std::string& clip_id,
                           const std::vector<std::string>& users, bool deleted,
                           const std::string& caller_id) {
  db::Statement bump(c, "UPDATE users SET rev = rev + 1 WHERE id = ? RETURNING rev");
  db::Statement put(
      c,
      "INSERT INTO feed(user_id, clip_id, rev, deleted) VALUES(?,?,?,?) "
      "ON CONFLICT(user_id, clip_id) DO UPDATE SET rev = excluded.rev, deleted = excluded.deleted");
  std::int64_t caller_rev = 0;
  for (const auto& user : users) {
    bump.reset();
    // A user with no account row gets no feed row.
    if (!bump.bind(1, user).step()) continue;
    const auto rev = bump.int64(0);
    // Reset again once the value is read, so the update is not left mid-step while put runs.
    bump.reset();
    put.reset();
    put.bind_all(user, clip_id, rev, deleted).run();
    if (user == caller_id) caller_rev = rev;
    c.note_change(user);
  }
  return caller_rev;
}

bool can_see(db::Connection& c, const std::string& user_id, const std::string& clip_id) {
  // Tombstone rows do not count as visible.
  db::Statement s(c, "SELECT 1 FROM feed WHERE user_id = ? AND clip_id = ? AND deleted = 0");
  return s.bind_all(user_id, clip_id).step();
}

std::optional<ClipRecord> clip_record(db::Connection& c, const std::string& user_id,
                                      const std::string& clip_id) {
  db::Statement s(c, std::string("SELECT f.rev, ") + kRecordColumns + " FROM feed f" + kRecordJoin +
                         "WHERE f.user_id = ? AND f.clip_id = ? AND f.deleted = 0");
  if (!s.bind_all(user_id, clip_id).step()) return std::nullopt;
  return record_from_row(s, 1, s.int64(0));
}

Result<ClipPage> list_page(db::Database& db, const Caller& caller, std::int64_t limit,
                           std::int64_t offset) {
  return db.read([&](db::Connection& c) -> Result<ClipPage> {
    // Clips copied in the same instant (a burst, a migration) come newest
    // change first rather than in the random order of their ids.
    db::Statement s(
        c, std::string("SELECT f.rev, ") + kRecordColumns + " FROM feed f" + kRecordJoin +
               "WHERE f.user_id = ? AND f.deleted = 0 "
               "ORDER BY c.is_pinned DESC, c.last_copied_at DESC, f.rev DESC LIMIT ? OFFSET ?");
    // One row beyond the limit is asked for, to learn whether another page exists without
    // counting. With limit 20 and offset 40, a 21st row sets next_cursor to 60 and is itself
    // dropped.
    s.bind_all(caller.user_id, limit + 1, offset);
    ClipPage page;
    while (s.step()) {
      if (static_cast<std::int64_t>(page.clips.size()) == limit) {
        page.next_cursor = offset + limit;
        break;
      }
      page.clips.push_back(record_from_row(s, 1, s.int64(0)));
    }
    page.rev = account_rev(c, caller.user_id);
    page.pairings = waiting_pairings(c, caller);
    return page;
  });
}

Result<ChangePage> changes_page(db::Database& db, const Caller& caller, std::int64_t since,
                                std::int64_t limit) {
  return db.read([&](db::Connection& c) -> Result<ChangePage> {
    // LEFT JOIN clips keeps tombstones whose clip row is deleted. Each clip appears at most once,
    // with its latest rev, in rev order.
    db::Statement s(
        c, std::string("SELECT f.rev, f.deleted, f.clip_id, ") + kRecordColumns + " FROM feed f" +
               " LEFT JOIN clips c ON c.id = f.clip_id LEFT JOIN users u ON u.id = c.author_id "
               "WHERE f.user_id = ? AND f.rev > ? ORDER BY f.rev LIMIT ?");
    // A cursor beyond the counter comes from another life of this account
    // (a restored database): the whole feed is news to it.
    const auto counter = account_rev(c, caller.user_id);
    // Example: since 50 against a counter of 30 restarts from 0.
    const auto from = since > counter ? 0 : since;
    s.bind_all(caller.user_id, from, limit + 1);
    ChangePage page;
    std::int64_t last = from;
    while (s.step()) {
      if (static_cast<std::int64_t>(page.changes.size()) == limit) {
        page.has_more = true;
        break;
      }
      last = s.int64(0);
      FeedChange change{s.text(2), last, std::nullopt};
      // A record is built only for a live row whose clip still exists; otherwise the change stays
      // a tombstone.
      if (s.int64(1) == 0 && !s.is_null(3)) change.record = record_from_row(s, 3, last);
      page.changes.push_back(std::move(change));
    }
    // Without more to come, the counter itself: nothing below it is unseen.
    page.rev = page.has_more ? last : counter;
    page.pairings = waiting_pairings(c, caller);
    return page;
  });
}

}  // namespace vemtra::service::model
