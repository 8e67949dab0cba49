// Clip changes: creation (with dedupe on the keyed hash), pinning,
// deletion, file clips made by uploads, and the migration of clips stored
// before encryption. Every change goes through the feed (feed.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "model/accounts.h"
#include "model/feed.h"

namespace vemtra::service::model {

struct CreatedClip {
  ClipRecord clip;
  bool created = false;  // false: an existing clip with that hash was raised
};

// The storage object behind a file clip.
struct ClipFile {
  std::string key;
  std::string name;
  std::string mime;
};

// Checks that an envelope sealed under `key_id` may join the caller's own
// clips or the team's. 404 for a team the caller is not in; 409 `e2ee_key`
// when the key is not the account's registered key or the team's current key.
Status check_clip_key(db::Connection& c, const Caller& caller,
                      const std::optional<std::string>& team_id, const std::string& key_id);

// Creates a clip, or raises the clip of the
// same owner with the same `contentHash` and answers that one.
Result<CreatedClip> create_clip(db::Database& db, const Caller& caller,
                                const validation::NewClip& request);

// The clip with the new pin state. 404 when the caller cannot see the clip.
Result<ClipRecord> set_pinned(db::Database& db, const Caller& caller, const std::string& id,
                              bool pinned);

// Deletes a visible clip and answers its storage object, if any, for the
// caller to remove. 404 when it is gone or not the caller's.
Result<std::optional<ClipFile>> remove_clip(db::Database& db, const Caller& caller,
                                            const std::string& id);

// Creates the file clip of a completed upload of `size` bytes, stored at
// the request's key.
Result<ClipRecord> create_file_clip(db::Database& db, const Caller& caller,
                                    const validation::UploadCompletion& request,
                                    std::uint64_t size);

// The storage object of a visible file clip; 404 otherwise.
Result<ClipFile> clip_file(db::Database& db, const Caller& caller, const std::string& id);

// Up to 100 of the clips the caller wrote that are still stored unencrypted
// (their own, and their team clips).
Result<std::vector<ClipRecord>> plaintext_clips(db::Database& db, const Caller& caller);

// Replaces the content of unencrypted clips with their envelopes. Items for
// clips that are gone, not visible or already encrypted are passed over.
// Refuses the whole request, changing nothing, when an item is another
// member's clip (403 `not_author`) or is sealed with a key `create` would not
// take (409 `e2ee_key`, as check_clip_key).
Status migrate_clips(db::Database& db, const Caller& caller, const validation::Migration& request);

// An unencrypted clip as older clients stored it (admin seeding).
struct PlainClip {
  std::string email;
  std::string content;  // the text, or the file name for files
  validation::ContentType content_type = validation::ContentType::kText;
  std::optional<std::string> team_id{};
  bool pinned = false;
  std::optional<ClipFile> file{};  // a stored object, for file clips
  std::uint64_t file_size = 0;
};
Result<ClipRecord> seed_plain_clip(db::Database& db, const PlainClip& clip);

}  // namespace vemtra::service::model
