// Clip routes: the first page, the change feed, create, pin, delete, and
// the link to a file clip's body.
#include "api/routes.h"
#include "model/clips.h"
#include "model/feed.h"
#include "validation/bodies.h"

namespace vemtra::service::api {

void mount_clip_routes(Routes& routes) {
  auto& db = routes.context().db;
  auto& store = routes.context().store;

  routes.authed("GET", "/api/clips",
                [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto query = checked_query(req, validation::list_query());
                  if (!query) return query.error();
                  return answer(model::list_page(db, caller, (*query)["limit"].get<std::int64_t>(),
                                                 query->value("cursor", std::int64_t{0})));
                });

  routes.authed(
      "GET", "/api/clips/changes",
      [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
        auto query = checked_query(req, validation::changes_query());
        if (!query) return query.error();
        return answer(model::changes_page(db, caller, (*query)["since"].get<std::int64_t>(),
                                          (*query)["limit"].get<std::int64_t>()));
      });

  routes.authed("POST", "/api/clips", [&db](const http::Request& req, const model::Caller& caller) {
    return with_body(req, validation::create_clip_body(), [&](const Json& body) -> Result<Reply> {
      auto made = model::create_clip(db, caller, body);
      if (!made) return made.error();
      return Reply{made->created ? 201 : 200, {{"clip", std::move(made->clip)}}};
    });
  });

  routes.authed("PATCH", "/api/clips/([^/]+)",
                [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  return with_body(req, validation::pin_body(), [&](const Json& body) {
                    return answer(model::set_pinned(db, caller, *id, body["isPinned"].get<bool>()));
                  });
                });

  routes.authed(
      "DELETE", "/api/clips/([^/]+)",
      [&db, &store](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
        auto id = path_id(req, 1);
        if (!id) return id.error();
        auto removed = model::remove_clip(db, caller, *id);
        if (!removed) return removed.error();
        if (*removed) store.remove((*removed)->key);
        return no_content();
      });

  routes.authed(
      "GET", "/api/clips/([^/]+)/file",
      [&db, &store](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
        auto id = path_id(req, 1);
        if (!id) return id.error();
        auto query = checked_query(req, validation::file_url_query());
        if (!query) return query.error();
        auto file = model::clip_file(db, caller, *id);
        if (!file) return file.error();
        auto link = store.file_url(file->key, (*query)["disposition"].get<std::string>(),
                                   file->name, file->mime);
        if (!link) return link.error();
        return Reply{200, {{"url", link->url}, {"expiresAt", link->expires_at}}};
      });
}

}  // namespace vemtra::service::api
