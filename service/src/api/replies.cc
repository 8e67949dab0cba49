/*
 * Writes the model's records and the store's grants as the JSON objects clients read, keeping the
 * wire member names in camelCase here. Helpers in the anonymous namespace do the shared work:
 * or_null turns an empty optional into null, each maps a vector to an array, and record, change,
 * pairing_summary and team_key_state write the nested objects that the public writers reuse.
 * Enumerations go out by name: a pairing role through the kRoleNames table and the clip enums
 * through name().
 */
#include "api/replies.h"

#include <optional>
#include <variant>

#include "base/names.h"

namespace vemtra::service::api::replies {
namespace {

// The two pairing roles and the text each is written as.
constexpr Names<model::PairingRole, 2> kRoleNames{
    {{model::PairingRole::kRequester, "requester"}, {model::PairingRole::kApprover, "approver"}}};

template <typename T>
Json or_null(const std::optional<T>& value) {
  // An empty optional still writes its member, with null, so clients always find the key.
  return value ? Json(*value) : Json(nullptr);
}

template <typename T, typename Write>
Json each(const std::vector<T>& items, Write write) {
  // Starting from an explicit array makes an empty vector write [] rather than null.
  Json list = Json::array();
  for (const auto& item : items) list.push_back(write(item));
  return list;
}

Json user(const model::User& u) { return {{"id", u.id}, {"email", u.email}}; }

Json record(const model::ClipRecord& r) {
  Json file = nullptr;
  // A clip without a file writes "file": null. A file clip writes its name, size and MIME type.
  if (r.file) file = {{"name", r.file->name}, {"size", r.file->size}, {"mime", r.file->mime}};
  return {{"id", r.id},
          {"content", r.content},
          {"contentType", std::string(name(r.content_type))},
          {"deviceSource", std::string(name(r.device_source))},
          {"target", std::string(name(r.target))},
          {"isPinned", r.pinned},
          {"createdAt", r.created_at},
          {"lastCopiedAt", r.last_copied_at},
          {"rev", r.rev},
          {"file", std::move(file)},
          {"teamId", or_null(r.team_id)},
          {"author", or_null(r.author)},
          {"encrypted", r.encrypted}};
}

Json change(const model::FeedChange& c) {
  // A change with a record writes the whole clip. Otherwise it is a tombstone that carries only
  // the id, deleted: true and the rev.
  if (c.record) return record(*c.record);
  return {{"id", c.id}, {"deleted", true}, {"rev", c.rev}};
}

Json pairing_summary(const model::PairingSummary& p) {
  return {{"id", p.id},
          {"label", p.label},
          {"deviceType", p.device_type},
          {"claimedElsewhere", p.claimed_elsewhere}};
}

Json team_key_state(const model::TeamKeyState& t) {
  return {{"teamId", t.team_id},
          {"currentKeyId", or_null(t.current_key_id)},
          {"latestKeyId", or_null(t.latest_key_id)},
          {"shares", each(t.shares,
                          [](const model::HeldShare& s) -> Json {
                            return {{"keyId", s.key_id},
                                    {"sealerPublicKey", s.sealer_public_key},
                                    {"sealed", s.sealed}};
                          })},
          {"members", each(t.members,
                           [](const model::MemberKey& m) -> Json {
                             return {{"userId", m.user_id}, {"publicKey", m.public_key}};
                           })},
          {"missing", each(t.missing, [](const model::MissingShare& m) -> Json {
             return {{"keyId", m.key_id}, {"userId", m.user_id}, {"publicKey", m.public_key}};
           })}};
}

}  // namespace

// The session token is sent together with the user it belongs to.
Json signed_in(const model::SignedIn& session) {
  return {{"token", session.token}, {"user", user(session.user)}};
}

Json account(const model::AccountInfo& info) {
  // The e2ee members are null for an account with no key registered, and legacy is null when no
  // old passphrase record is kept.
  return {{"user", user(info.user)},
          {"e2ee",
           {{"keyId", or_null(info.e2ee.key_id)},
            {"publicKey", or_null(info.e2ee.public_key)},
            {"legacy", or_null(info.e2ee.legacy)}}},
          {"teams", each(info.teams,
                         [](const model::TeamSummary& t) -> Json {
                           return {{"id", t.id}, {"name", t.name}, {"memberCount", t.member_count}};
                         })},
          {"settings", info.settings}};
}

Json web_link(const std::string& url) { return {{"url", url}}; }

Json clip(const model::ClipRecord& r) { return {{"clip", record(r)}}; }

Json clips(const std::vector<model::ClipRecord>& records) {
  // `record` is passed straight in as the writer for each element.
  return {{"clips", each(records, record)}};
}

Json clip_page(const model::ClipPage& page) {
  // nextCursor is null on the last page. Pending pairings ride along with each page.
  return {{"clips", each(page.clips, record)},
          {"rev", page.rev},
          {"nextCursor", or_null(page.next_cursor)},
          {"pairings", each(page.pairings, pairing_summary)}};
}

Json change_page(const model::ChangePage& page) {
  // hasMore tells the client to ask again from the returned rev.
  return {{"changes", each(page.changes, change)},
          {"rev", page.rev},
          {"hasMore", page.has_more},
          {"pairings", each(page.pairings, pairing_summary)}};
}

Json file_link(const storage::FileLink& link) {
  return {{"url", link.url}, {"expiresAt", link.expires_at}};
}

Json upload_grant(const storage::UploadGrant& grant) {
  // A single grant carries its one signed URL and headers. A multipart grant carries no URLs:
  // those are written separately by part_urls.
  if (const auto* single = std::get_if<storage::SingleGrant>(&grant)) {
    return {{"mode", "single"},
            {"url", single->url},
            {"headers", single->headers},
            {"key", single->key}};
  }
  const auto& multi = std::get<storage::MultipartGrant>(grant);
  return {{"mode", "multipart"},
          {"key", multi.key},
          {"uploadId", multi.upload_id},
          {"partSize", multi.part_size},
          {"partCount", multi.part_count}};
}

Json part_urls(const std::vector<storage::PartUrl>& urls) {
  return {{"parts", each(urls, [](const storage::PartUrl& part) -> Json {
             return {{"partNumber", part.part_number}, {"url", part.url}};
           })}};
}

Json pairing_started(const std::string& id) { return {{"id", id}}; }

Json pairing_view(const model::PairingView& view) {
  // A caller with no role in the pairing gets role null rather than a missing member.
  return {{"role", view.role ? Json(std::string(name_of(kRoleNames, *view.role))) : Json(nullptr)},
          {"denied", view.denied},
          {"requesterPublic", view.requester_public},
          {"commit", view.commit},
          {"requesterNonce", or_null(view.requester_nonce)},
          {"approverPublic", or_null(view.approver_public)},
          {"approverNonce", or_null(view.approver_nonce)},
          {"sealed", or_null(view.sealed)}};
}

Json team_keys(const std::vector<model::TeamKeyState>& teams) {
  // Each team is written through team_key_state, with its shares, members and missing shares as
  // arrays.
  return {{"teams", each(teams, team_key_state)}};
}

}  // namespace vemtra::service::api::replies
