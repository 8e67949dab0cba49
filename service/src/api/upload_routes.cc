// Upload routes: grants, part URLs, abort, and the completion that turns a
// stored object into a file clip. Storage keys carry their owner; a key of
// another account answers 404 like anything else of another account.
#include <variant>

#include "api/routes.h"
#include "base/text.h"
#include "model/clips.h"
#include "model/settings.h"
#include "model/teams.h"
#include "validation/bodies.h"

namespace vemtra::service::api {
namespace {

Json grant_json(const storage::UploadGrant& grant) {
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

Status own_key(const Json& body, const model::Caller& caller) {
  if (!storage::key_belongs_to(body["key"].get<std::string>(), caller.user_id))
    return not_found("That upload is gone");
  return {};
}

Status file_sharing_enabled(db::Database& db) {
  auto settings = model::current_settings(db);
  if (!settings) return settings.error();
  if (!(*settings)["fileSharingEnabled"].get<bool>()) {
    return forbidden("File sharing is turned off on this server", "file_sharing_disabled");
  }
  return {};
}

// Whether a file clip of the completion body may be made, asked before the
// upload is made final so that a refused one is not left half-done.
Status may_complete(db::Database& db, const model::Caller& caller, const Json& body) {
  const auto team =
      body.contains("teamId") ? std::optional(body["teamId"].get<std::string>()) : std::nullopt;
  const auto key_id = text::envelope_key_id(body["encryptedMeta"].get<std::string>()).value_or("");
  return db.read([&](db::Connection& c) { return model::check_clip_key(c, caller, team, key_id); });
}

}  // namespace

void mount_upload_routes(Routes& routes) {
  auto& db = routes.context().db;
  auto& store = routes.context().store;

  routes.authed(
      "POST", "/api/clips/uploads",
      [&db, &store](const http::Request& req, const model::Caller& caller) {
        return with_body(
            req, validation::upload_request_body(), [&](const Json& body) -> Result<Reply> {
              if (auto enabled = file_sharing_enabled(db); !enabled) return enabled.error();
              if (body.contains("teamId")) {
                auto member = db.read([&](db::Connection& c) -> Status {
                  return model::is_member(c, body["teamId"].get<std::string>(), caller.user_id)
                             ? Status()
                             : not_found("Team not found");
                });
                if (!member) return member.error();
              }
              auto grant = store.request_upload(caller.user_id, body["size"].get<std::uint64_t>());
              if (!grant) return grant.error();
              return Reply{200, grant_json(grant.value())};
            });
      });

  routes.authed(
      "POST", "/api/clips/uploads/parts",
      [&store](const http::Request& req, const model::Caller& caller) {
        return with_body(
            req, validation::upload_parts_body(), [&](const Json& body) -> Result<Reply> {
              if (auto owned = own_key(body, caller); !owned) return owned.error();
              auto urls = store.part_urls(
                  body["key"].get<std::string>(), body["uploadId"].get<std::string>(),
                  body["size"].get<std::uint64_t>(), body["partNumbers"].get<std::vector<int>>());
              if (!urls) return urls.error();
              Json parts = Json::array();
              for (const auto& part : urls.value())
                parts.push_back(Json{{"partNumber", part.part_number}, {"url", part.url}});
              return Reply{200, {{"parts", std::move(parts)}}};
            });
      });

  routes.authed("POST", "/api/clips/uploads/abort",
                [&store](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::upload_abort_body(),
                                   [&](const Json& body) -> Result<Reply> {
                                     if (auto owned = own_key(body, caller); !owned)
                                       return owned.error();
                                     store.abort(body["key"].get<std::string>(),
                                                 body["uploadId"].get<std::string>());
                                     return no_content();
                                   });
                });

  routes.authed(
      "POST", "/api/clips/files",
      [&db, &store](const http::Request& req, const model::Caller& caller) {
        return with_body(
            req, validation::upload_complete_body(), [&](const Json& body) -> Result<Reply> {
              if (auto owned = own_key(body, caller); !owned) return owned.error();
              if (auto allowed = may_complete(db, caller, body); !allowed) return allowed.error();
              const auto key = body["key"].get<std::string>();
              std::vector<storage::CompletedPart> parts;
              for (const auto& part : body.value("parts", Json::array())) {
                parts.push_back({part["partNumber"].get<int>(), part["etag"].get<std::string>()});
              }
              const auto upload_id = body.contains("uploadId")
                                         ? std::optional(body["uploadId"].get<std::string>())
                                         : std::nullopt;
              auto size = store.complete(key, upload_id, parts);
              if (!size) return size.error();
              auto clip = model::create_file_clip(db, caller, body, key, size.value());
              if (!clip) store.remove(key);
              return answer(std::move(clip), 201);
            });
      });
}

}  // namespace vemtra::service::api
