// Upload routes: grants, part URLs, abort, and the completion that turns a
// stored object into a file clip. Storage keys carry their owner; a key of
// another account answers 404 like anything else of another account.
#include "api/replies.h"
#include "api/routes.h"
#include "base/text.h"
#include "model/clips.h"
#include "model/settings.h"
#include "model/teams.h"

namespace vemtra::service::api {
namespace {

// Answers 404 with the same wording as a missing upload whenever the key does not belong to the
// caller, so a stranger's key cannot be told apart from one that never existed.
Status own_key(const std::string& key, const model::Caller& caller) {
  if (!storage::key_belongs_to(key, caller.user_id)) return not_found("That upload is gone");
  return {};
}

// Reads the current settings on every call, so a change takes effect at the next request; a failed
// settings read is passed on as its own error, and a false fileSharingEnabled refuses with 403 and
// code file_sharing_disabled.
Status file_sharing_enabled(db::Database& db) {
  auto settings = model::current_settings(db);
  if (!settings) return settings.error();
  if (!(*settings)["fileSharingEnabled"].get<bool>()) {
    return forbidden("File sharing is turned off on this server", "file_sharing_disabled");
  }
  return {};
}

// Whether the completion's file clip may be made, asked before the upload
// is made final so that a refused one is not left half-done.
Status may_complete(db::Database& db, const model::Caller& caller,
                    const validation::UploadCompletion& done) {
  // An encrypted_meta that is not an e2 envelope yields an empty key id here, and check_clip_key
  // then rules on that empty id.
  const auto key_id = text::envelope_key_id(done.encrypted_meta).value_or("");
  return db.read(
      [&](db::Connection& c) { return model::check_clip_key(c, caller, done.team_id, key_id); });
}

}  // namespace

// The handlers keep references to the context's database and object store, so that context must
// outlive the router. Each route that names an existing upload checks the key's owner before the
// store sees it.
void mount_upload_routes(Routes& routes) {
  auto& db = routes.context().db;
  auto& store = routes.context().store;

  // The grant is checked in order: file sharing must be on, then a named team must list the caller
  // as a member (a non-member gets the same 404 as a missing team), and only then does the store
  // reserve an upload of the requested size.
  routes.authed("POST", "/api/clips/uploads",
                [&db, &store](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::upload_request,
                                   [&](const validation::UploadRequest& body) -> Result<Reply> {
                                     if (auto enabled = file_sharing_enabled(db); !enabled)
                                       return enabled.error();
                                     if (body.team_id) {
                                       auto member = db.read([&](db::Connection& c) -> Status {
                                         return model::is_member(c, *body.team_id, caller.user_id)
                                                    ? Status()
                                                    : not_found("Team not found");
                                       });
                                       if (!member) return member.error();
                                     }
                                     auto grant = store.request_upload(caller.user_id, body.size);
                                     if (!grant) return grant.error();
                                     return Reply{200, replies::upload_grant(grant.value())};
                                   });
                });

  routes.authed("POST", "/api/clips/uploads/parts",
                [&store](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::part_urls_request,
                                   [&](const validation::PartUrlsRequest& body) -> Result<Reply> {
                                     // Part URLs are handed out only for the caller's own key; the
                                     // upload id, size and part numbers go to the store as the
                                     // body gave them.
                                     if (auto owned = own_key(body.upload.key, caller); !owned)
                                       return owned.error();
                                     auto urls =
                                         store.part_urls(body.upload.key, body.upload.upload_id,
                                                         body.size, body.part_numbers);
                                     if (!urls) return urls.error();
                                     return Reply{200, replies::part_urls(urls.value())};
                                   });
                });

  routes.authed("POST", "/api/clips/uploads/abort",
                [&store](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::upload_abort,
                                   [&](const validation::UploadRef& body) -> Result<Reply> {
                                     if (auto owned = own_key(body.key, caller); !owned)
                                       return owned.error();
                                     // What the store does with the abort is not looked at: once
                                     // the key is owned, the reply is 204.
                                     store.abort(body.key, body.upload_id);
                                     return no_content();
                                   });
                });

  routes.authed("POST", "/api/clips/files",
                [&db, &store](const http::Request& req, const model::Caller& caller) {
                  return with_body(
                      req, validation::upload_completion,
                      [&](const validation::UploadCompletion& body) -> Result<Reply> {
                        if (auto owned = own_key(body.key, caller); !owned) return owned.error();
                        // Asked before complete() so that a refused clip leaves the upload
                        // unfinished instead of a final object with no clip.
                        if (auto allowed = may_complete(db, caller, body); !allowed)
                          return allowed.error();
                        auto size = store.complete(body.key, body.upload_id, body.parts);
                        if (!size) return size.error();
                        auto clip = model::create_file_clip(db, caller, body, size.value());
                        // The object is already final when clip creation fails, so it is removed
                        // to leave no stored file without a clip; the clip's error still becomes
                        // the reply.
                        if (!clip) store.remove(body.key);
                        return answer(clip, replies::clip, 201);
                      });
                });
}

}  // namespace vemtra::service::api
