/*
 * Implements the clip operations, each inside one db.write or db.read callback on a single
 * Connection. A write first checks access: can_see for an existing clip, or check_clip_key for an
 * envelope joining the caller's or a team's clips. It then changes the clips table and calls
 * record_change with the clip's audience so that every viewer's counter and feed move. Most writes
 * end by reading back the caller's record through changed(). insert_clip is the only place new
 * rows are made, and create_clip, create_file_clip and seed_plain_clip all use it. The clip row
 * must still exist whenever audience_of runs, because it reads the audience from that row.
 */
#include "model/clips.h"

#include "base/clock.h"
#include "base/crypto.h"
#include "base/text.h"
#include "model/feed.h"
#include "model/teams.h"

namespace vemtra::service::model {
namespace {

// The LIMIT of plaintext_clips. Migrated clips leave the result, so repeated calls walk through
// the rest.
constexpr int kPlaintextPage = 100;

// The dedupe key of create_clip. Team clips share one scope across all members, and personal clips
// are per user: team "abc" gives "t:abc", user "u1" with no team gives "u:u1". The prefixes keep a
// team id and a user id from meeting in one scope.
std::string scope_of(const std::optional<std::string>& team_id, const std::string& user_id) {
  return team_id ? "t:" + *team_id : "u:" + user_id;
}

// Who sees the clip: its team's members, or its author alone.
std::vector<std::string> audience_of(db::Connection& c, const std::string& clip_id) {
  // Reads the row itself, so a clip already deleted yields an empty audience and record_change
  // then touches no feed.
  db::Statement s(c, "SELECT team_id, author_id FROM clips WHERE id = ?");
  if (!s.bind(1, clip_id).step()) return {};
  return audience(c, s.maybe_text(0), s.text(1));
}

ApiError clip_not_found() { return not_found("That clip is gone"); }

// Records a change of a clip for everyone who sees it and answers the
// caller's record of it (the caller is always among them).
Result<ClipRecord> changed(db::Connection& c, const Caller& caller, const std::string& clip_id) {
  // The caller's feed row is upserted here, so clip_record below finds it unless the caller is
  // outside the clip's audience, which answers 404.
  record_change(c, clip_id, audience_of(c, clip_id), false, caller.user_id);
  auto record = clip_record(c, caller.user_id, clip_id);
  if (!record) return clip_not_found();
  return std::move(*record);
}

// The defaults fit create_clip: encrypted, unpinned, no file. seed_plain_clip overrides encrypted
// to false, and create_file_clip supplies a file.
struct NewClip {
  std::optional<std::string> team_id;
  std::string author_id;
  std::string content;
  std::optional<std::string> content_hash{};
  validation::ContentType content_type = validation::ContentType::kText;
  validation::DeviceSource device_source = validation::DeviceSource::kDesktop;
  validation::Target target = validation::Target::kAll;
  bool pinned = false;
  bool encrypted = true;
  std::optional<ClipFile> file{};
  std::uint64_t file_size = 0;
};

// Stores a new clip and answers its id. Team clips always target every
// device; the key id is read from the envelope.
std::string insert_clip(db::Connection& c, const NewClip& clip) {
  auto id = crypto::new_uuid();
  const auto now = clock::format_iso(c.now());
  const auto& file = clip.file;
  // key_id is stored only for encrypted content and is read from the envelope itself. The file
  // columns are all NULL together when there is no file, which clip_file and record_from_row test
  // through file_key and file_name. created_at and last_copied_at start equal.
  db::Statement(c,
                "INSERT INTO clips(id, scope, team_id, author_id, content, content_hash, key_id, "
                "content_type, "
                "device_source, target, is_pinned, encrypted, created_at, last_copied_at, "
                "file_name, file_size, "
                "file_mime, file_key) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
      .bind_all(id, scope_of(clip.team_id, clip.author_id), clip.team_id, clip.author_id,
                clip.content, clip.content_hash,
                clip.encrypted ? text::envelope_key_id(clip.content) : std::nullopt,
                name(clip.content_type), name(clip.device_source),
                name(clip.team_id ? validation::Target::kAll : clip.target), clip.pinned,
                clip.encrypted, now, now, file ? std::optional(file->name) : std::nullopt,
                file ? std::optional(static_cast<std::int64_t>(clip.file_size)) : std::nullopt,
                file ? std::optional(file->mime) : std::nullopt,
                file ? std::optional(file->key) : std::nullopt)
      .run();
  return id;
}

}  // namespace

// Team membership is checked before the key, so a non-member gets 404 and learns nothing about the
// team's key. Without a users row or a stored key, accepted stays empty and no key id equals it,
// so the answer is 409.
Status check_clip_key(db::Connection& c, const Caller& caller,
                      const std::optional<std::string>& team_id, const std::string& key_id) {
  std::optional<std::string> accepted;
  if (team_id) {
    if (!is_member(c, *team_id, caller.user_id)) return not_found("Team not found");
    accepted = current_team_key(c, *team_id);
  } else {
    db::Statement s(c, "SELECT key_id FROM users WHERE id = ?");
    if (s.bind(1, caller.user_id).step()) accepted = s.maybe_text(0);
  }
  if (accepted != key_id) {
    return conflict(team_id ? "This team's encryption key has changed"
                            : "Your account's encryption key has changed",
                    "e2ee_key");
  }
  return {};
}

Result<CreatedClip> create_clip(db::Database& db, const Caller& caller,
                                const validation::NewClip& request) {
  const auto& content = request.content;
  const auto& hash = request.content_hash;
  const auto& team_id = request.team_id;
  // The key id is taken once, outside the transaction, from the envelope the client sent.
  const auto key_id = text::envelope_key_id(content).value_or("");
  return db.write([&](db::Connection& c) -> Result<CreatedClip> {
    if (auto key_ok = check_clip_key(c, caller, team_id, key_id); !key_ok) return key_ok.error();
    const auto scope = scope_of(team_id, caller.user_id);
    const auto now = clock::format_iso(c.now());
    // A match in the same scope means the same content was copied again. Its last_copied_at is
    // moved to now so list_page sorts it back to the top, and the caller gets created = false
    // instead of a duplicate row.
    db::Statement same(c, "SELECT id FROM clips WHERE scope = ? AND content_hash = ? LIMIT 1");
    if (same.bind_all(scope, hash).step()) {
      const auto id = same.text(0);
      db::Statement(c, "UPDATE clips SET last_copied_at = ? WHERE id = ?").bind_all(now, id).run();
      auto raised = changed(c, caller, id);
      if (!raised) return raised.error();
      return CreatedClip{std::move(*raised), false};
    }
    // Only the new-row path reaches here. The pin state and file stay at their defaults.
    const auto id = insert_clip(c, {.team_id = team_id,
                                    .author_id = caller.user_id,
                                    .content = content,
                                    .content_hash = hash,
                                    .content_type = request.content_type,
                                    .device_source = request.device_source,
                                    .target = request.target});
    auto made = changed(c, caller, id);
    if (!made) return made.error();
    return CreatedClip{std::move(*made), true};
  });
}

Result<ClipRecord> set_pinned(db::Database& db, const Caller& caller, const std::string& id,
                              bool pinned) {
  return db.write([&](db::Connection& c) -> Result<ClipRecord> {
    // A missing clip and one the caller cannot see give the same 404.
    if (!can_see(c, caller.user_id, id)) return clip_not_found();
    db::Statement(c, "UPDATE clips SET is_pinned = ? WHERE id = ?").bind_all(pinned, id).run();
    return changed(c, caller, id);
  });
}

Result<std::optional<ClipFile>> remove_clip(db::Database& db, const Caller& caller,
                                            const std::string& id) {
  return db.write([&](db::Connection& c) -> Result<std::optional<ClipFile>> {
    if (!can_see(c, caller.user_id, id)) return clip_not_found();
    // The file columns are read before the row is deleted, since they are needed afterwards for
    // the answer.
    db::Statement s(c, "SELECT file_key, file_name, file_mime FROM clips WHERE id = ?");
    std::optional<ClipFile> file;
    if (s.bind(1, id).step() && !s.is_null(0)) file = ClipFile{s.text(0), s.text(1), s.text(2)};
    // Tombstones are written before the DELETE because audience_of needs the row. The feed rows
    // stay with deleted = 1, so can_see is false from then on and changes_page still reports the
    // deletion.
    record_change(c, id, audience_of(c, id), true, caller.user_id);
    db::Statement(c, "DELETE FROM clips WHERE id = ?").bind(1, id).run();
    return file;
  });
}

Result<ClipRecord> create_file_clip(db::Database& db, const Caller& caller,
                                    const validation::UploadCompletion& request,
                                    std::uint64_t size) {
  const auto& meta = request.encrypted_meta;
  const auto& team_id = request.team_id;
  const auto& mime = request.mime;
  return db.write([&](db::Connection& c) -> Result<ClipRecord> {
    // The key is checked against the envelope of the encrypted metadata, which is stored as the
    // clip's content. No dedupe lookup is made, and the content type follows the MIME type.
    if (auto key_ok = check_clip_key(c, caller, team_id, text::envelope_key_id(meta).value_or(""));
        !key_ok) {
      return key_ok.error();
    }
    const auto id = insert_clip(c, {.team_id = team_id,
                                    .author_id = caller.user_id,
                                    .content = meta,
                                    .content_type = validation::file_content_type(mime),
                                    .device_source = request.device_source,
                                    .target = request.target,
                                    .file = ClipFile{request.key, request.name, mime},
                                    .file_size = size});
    return changed(c, caller, id);
  });
}

Result<ClipFile> clip_file(db::Database& db, const Caller& caller, const std::string& id) {
  return db.read([&](db::Connection& c) -> Result<ClipFile> {
    if (!can_see(c, caller.user_id, id)) return clip_not_found();
    db::Statement s(c, "SELECT file_key, file_name, file_mime FROM clips WHERE id = ?");
    // A visible clip without file_key is a text clip.
    if (!s.bind(1, id).step() || s.is_null(0)) return not_found("That clip has no file");
    return ClipFile{s.text(0), s.text(1), s.text(2)};
  });
}

Result<std::vector<ClipRecord>> plaintext_clips(db::Database& db, const Caller& caller) {
  return db.read([&](db::Connection& c) -> Result<std::vector<ClipRecord>> {
    // Only the caller's own authored, live, unencrypted clips are listed; teammates' plain team
    // clips are left to their authors. created_at then id gives a stable oldest-first order.
    db::Statement s(c,
                    "SELECT f.clip_id FROM feed f JOIN clips c ON c.id = f.clip_id "
                    "WHERE f.user_id = ? AND f.deleted = 0 AND c.encrypted = 0 AND "
                    "c.author_id = f.user_id ORDER BY c.created_at, c.id LIMIT ?");
    s.bind_all(caller.user_id, kPlaintextPage);
    std::vector<ClipRecord> clips;
    while (s.step()) {
      // Each id is re-read as a full record; an id with no record is skipped.
      if (auto record = clip_record(c, caller.user_id, s.text(0)))
        clips.push_back(std::move(*record));
    }
    return clips;
  });
}

Status migrate_clips(db::Database& db, const Caller& caller, const validation::Migration& request) {
  return db.write([&](db::Connection& c) -> Status {
    // Every item runs in the same write, and an early error return leaves the loop at that item.
    for (const auto& item : request.items) {
      const auto& id = item.id;
      const auto& content = item.content;
      db::Statement owner(c, "SELECT author_id, team_id FROM clips WHERE id = ?");
      // A clip that no longer exists or is not visible to the caller is skipped, not refused.
      if (!owner.bind(1, id).step() || !can_see(c, caller.user_id, id)) continue;
      // A teammate's clip is theirs to encrypt: anyone else could replace it
      // with text of their own under the team's key.
      if (owner.text(0) != caller.user_id) {
        return forbidden("Only a clip's author can encrypt it", "not_author");
      }
      // The key must match the clip's own scope: its team's current key, or the caller's key for a
      // personal clip.
      if (auto key_ok = check_clip_key(c, caller, owner.maybe_text(1),
                                       text::envelope_key_id(content).value_or(""));
          !key_ok) {
        return key_ok.error();
      }
      // Files are re-uploaded encrypted instead: their stored bytes are plain.
      db::Statement update(
          c,
          "UPDATE clips SET content = ?, content_hash = ?, key_id = ?, content_type = ?, "
          "encrypted = 1 WHERE id = ? AND encrypted = 0 AND file_key IS NULL");
      // The content type is reset to text because the envelope replaces whatever kind the plain
      // content had. The WHERE clause makes items already encrypted, or holding files, change
      // nothing.
      update
          .bind_all(content, item.content_hash, text::envelope_key_id(content),
                    name(validation::ContentType::kText), id)
          .run();
      // Counters are raised only when a row actually changed, so repeated or already-encrypted
      // items leave feeds untouched.
      if (c.changes() > 0) record_change(c, id, audience_of(c, id), false, caller.user_id);
    }
    return {};
  });
}

Result<ClipRecord> seed_plain_clip(db::Database& db, const PlainClip& clip) {
  return db.write([&](db::Connection& c) -> Result<ClipRecord> {
    // Fails with 404 when no account has that e-mail.
    auto user = user_id_by_email(c, clip.email);
    if (!user) return user.error();
    if (clip.team_id && !is_member(c, *clip.team_id, *user))
      return not_found(clip.email + " is not in that team");
    // encrypted = false skips the key check and leaves key_id NULL.
    const auto id = insert_clip(c, {.team_id = clip.team_id,
                                    .author_id = *user,
                                    .content = clip.content,
                                    .content_type = clip.content_type,
                                    .pinned = clip.pinned,
                                    .encrypted = false,
                                    .file = clip.file,
                                    .file_size = clip.file_size});
    // A Caller is built for the author only so that changed() answers the author's record; the
    // device id stays empty.
    Caller author{*user, {}, clip.email};
    return changed(c, author, id);
  });
}

}  // namespace vemtra::service::model
