#include "db/database.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace vemtra::service::db {
namespace {

// The whole layout. Clips are seen through `feed`: one row per (user, clip)
// that user can see, carrying the user's revision of the clip's last change;
// a deleted clip leaves a row with deleted = 1 (the tombstone).
constexpr const char* kLayout = R"sql(
CREATE TABLE users(
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  banned INTEGER NOT NULL DEFAULT 0,
  rev INTEGER NOT NULL DEFAULT 0,
  key_id TEXT,
  public_key TEXT,
  legacy TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE devices(
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  token_hash TEXT UNIQUE,
  device_type TEXT NOT NULL,
  label TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX devices_user ON devices(user_id);
CREATE TABLE teams(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  current_key_id TEXT,
  latest_key_id TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE team_members(
  team_id TEXT NOT NULL REFERENCES teams(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  PRIMARY KEY(team_id, user_id)
);
CREATE INDEX team_members_user ON team_members(user_id);
CREATE TABLE team_keys(
  team_id TEXT NOT NULL REFERENCES teams(id),
  key_id TEXT NOT NULL,
  previous_key_id TEXT,
  created_by TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY(team_id, key_id)
);
CREATE TABLE team_shares(
  team_id TEXT NOT NULL,
  key_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  sealed TEXT NOT NULL,
  sealer_public_key TEXT NOT NULL,
  recipient_public_key TEXT NOT NULL,
  PRIMARY KEY(team_id, key_id, user_id)
);
CREATE TABLE clips(
  id TEXT PRIMARY KEY,
  scope TEXT NOT NULL,
  team_id TEXT,
  author_id TEXT NOT NULL,
  content TEXT NOT NULL,
  content_hash TEXT,
  key_id TEXT,
  content_type TEXT NOT NULL,
  device_source TEXT NOT NULL,
  target TEXT NOT NULL,
  is_pinned INTEGER NOT NULL DEFAULT 0,
  encrypted INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  last_copied_at TEXT NOT NULL,
  file_name TEXT,
  file_size INTEGER,
  file_mime TEXT,
  file_key TEXT
);
CREATE INDEX clips_scope_hash ON clips(scope, content_hash);
CREATE INDEX clips_team ON clips(team_id);
CREATE TABLE feed(
  user_id TEXT NOT NULL,
  rev INTEGER NOT NULL,
  clip_id TEXT NOT NULL,
  deleted INTEGER NOT NULL,
  PRIMARY KEY(user_id, rev)
) WITHOUT ROWID;
CREATE UNIQUE INDEX feed_clip ON feed(user_id, clip_id);
CREATE TABLE pairings(
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  requester_device TEXT NOT NULL,
  label TEXT NOT NULL,
  device_type TEXT NOT NULL,
  public_key TEXT NOT NULL,
  commit_hex TEXT NOT NULL,
  requester_nonce TEXT,
  approver_device TEXT,
  approver_public TEXT,
  approver_nonce TEXT,
  sealed TEXT,
  denied INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX pairings_user ON pairings(user_id);
CREATE TABLE settings(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  json TEXT NOT NULL
);
)sql";

// Changes to the layout since its first version: step i takes a database
// from version i + 1 to i + 2. A new database is made with the first layout
// and then every step, so old and new files end up alike.
constexpr const char* kSteps[] = {
    // The sweep of objects no clip names looks clips up by their object.
    "CREATE INDEX clips_file_key ON clips(file_key) WHERE file_key IS NOT NULL;",
};
// With one step the current version is 2; each new entry in kSteps raises it by one.
constexpr int kLayoutVersion = 1 + static_cast<int>(std::size(kSteps));

int user_version(Connection& c) {
  Statement s(c, "PRAGMA user_version");
  // A file that has never been stamped answers 0, which open() reads as "no tables yet".
  return s.step() ? static_cast<int>(s.int64(0)) : 0;
}

}  // namespace

ApiError internal_error(const std::exception& cause) {
  std::fprintf(stderr, "database: %s\n", cause.what());
  return {500, "Something went wrong on the server", "internal"};
}

Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file, int readers,
                                                 const clock::Clock& clock) {
  std::unique_ptr<Database> db(new Database());
  try {
    db->writer_ = std::make_unique<Connection>(file, clock);
    Transaction tx(*db->writer_);
    const int version = user_version(*db->writer_);
    // A file stamped by a later layout is left alone, because its steps are unknown here.
    if (version > kLayoutVersion) {
      return ApiError{500, "The database was written by a newer version of the service",
                      "internal"};
    }
    // The first layout puts the file at version 1, so the loop below starts from there.
    if (version == 0) db->writer_->exec(kLayout);
    // For a new file (0) or a version-1 file, step runs from 1 while below 2, so kSteps[0] runs; a
    // file already at 2 runs nothing.
    for (int step = std::max(version, 1); step < kLayoutVersion; ++step)
      db->writer_->exec(kSteps[step - 1]);
    // An up-to-date file gets no write from the stamp.
    if (version != kLayoutVersion) {
      db->writer_->exec(("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
    }
    // The layout change and the version stamp land together: if any statement throws, the
    // Transaction's destructor rolls back and the file keeps its old version.
    tx.commit();
    // The readers are opened after the commit, so each one sees the finished layout.
    for (int i = 0; i < readers; ++i)
      db->idle_readers_.push_back(std::make_unique<Connection>(file, clock));
  } catch (const std::exception& e) {
    // Any failure in opening, upgrading or opening readers answers 500 with the exception's
    // message, and the half-built Database is freed along with db.
    return ApiError{500, e.what(), "internal"};
  }
  return db;
}

Database::Lease::Lease(Database& db) : db_(db) {
  std::unique_lock lock(db_.pool_mutex_);
  // The predicate is checked under the lock, so spurious wake-ups and races with other leases just
  // keep waiting.
  db_.pool_ready_.wait(lock, [&] { return !db_.idle_readers_.empty(); });
  connection_ = std::move(db_.idle_readers_.back());
  db_.idle_readers_.pop_back();
}

Database::Lease::~Lease() {
  {
    std::lock_guard lock(db_.pool_mutex_);
    db_.idle_readers_.push_back(std::move(connection_));
  }
  // Notified after the lock is released, so the waiter that wakes can take the lock at once and
  // find the returned connection.
  db_.pool_ready_.notify_one();
}

}  // namespace vemtra::service::db
