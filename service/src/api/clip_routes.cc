// Clip routes: the first page, the change feed, create, pin, delete, and
// the link to a file clip's body.
#include "api/replies.h"
#include "api/routes.h"
#include "model/clips.h"
#include "model/feed.h"
#include "validation/bodies.h"

namespace vemtra::service::api {
namespace {

constexpr const char* kChangesWaitHeader = "X-Changes-Wait";

}  // namespace

void mount_clip_routes(Routes& routes) {
  auto& db = routes.context().db;
  auto& store = routes.context().store;
  auto& notices = routes.context().notices;
  // The waiting switch is read once, when the routes are mounted.
  const bool waits = routes.context().changes_wait;

  routes.authed("GET", "/api/clips",
                [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  // Query parameters arrive as texts. The validator turns them into the limit and
                  // an optional cursor.
                  auto query = validation::list_request(query_json(req));
                  if (!query) return query.error();
                  return answer(model::list_page(db, caller, query->limit, query->cursor),
                                replies::clip_page);
                });

  // With `wait`, an answer without changes is held back until the account
  // changes or the wait runs out; pairing requests, which stay listed until
  // answered, would otherwise answer every wait at once. The header tells a
  // client that this service waits, and for how long at most.
  routes.authed(
      "GET", "/api/clips/changes",
      [&db, &notices, waits](const http::Request& req,
                             const model::Caller& caller) -> Result<Reply> {
        auto query = validation::changes_request(query_json(req));
        if (!query) return query.error();
        // The generation is read before the page is built, so the parked request compares against
        // a generation no newer than what the page reflects.
        const auto seen = notices.generation(caller.user_id);
        auto page = model::changes_page(db, caller, query->since, query->limit);
        if (!page) return page.error();
        Reply reply;
        reply.body = replies::change_page(*page);
        // With wait 0, or on a service that does not wait, the page is answered as is and carries
        // no wait header.
        if (query->wait == 0 || !waits) return reply;
        // The header advertises the longest wait the service allows, not the one requested.
        // Expose-Headers lets a cross-origin client read it.
        reply.headers = {{kChangesWaitHeader, std::to_string(validation::kMaxChangesWaitSeconds)},
                         {"Access-Control-Expose-Headers", kChangesWaitHeader}};
        // Only a first, empty answer is parked. A resumed request answers whatever it finds, even
        // an empty page, so it is never parked twice.
        if (!req.resumed && page->changes.empty()) {
          // The deadline is the requested seconds from now: a wait of 25 parks for at most 25
          // seconds.
          reply.park =
              http::Park{caller.user_id, seen,
                         std::chrono::steady_clock::now() + std::chrono::seconds(query->wait)};
        }
        return reply;
      });

  routes.authed("POST", "/api/clips", [&db](const http::Request& req, const model::Caller& caller) {
    return with_body(req, validation::new_clip,
                     [&](const validation::NewClip& body) -> Result<Reply> {
                       auto made = model::create_clip(db, caller, body);
                       if (!made) return made.error();
                       // The answer is 201 when a clip was made and 200 when create_clip reports
                       // `created` as false.
                       return Reply{made->created ? 201 : 200, replies::clip(made->clip)};
                     });
  });

  routes.authed(
      "PATCH", "/api/clips/([^/]+)",
      [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
        // Path group 1 must be a UUID, otherwise the route answers 404 before the body is read.
        auto id = path_id(req, 1);
        if (!id) return id.error();
        return with_body(req, validation::pin_request, [&](const validation::PinRequest& body) {
          return answer(model::set_pinned(db, caller, *id, body.pinned), replies::clip);
        });
      });

  routes.authed(
      "DELETE", "/api/clips/([^/]+)",
      [&db, &store](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
        auto id = path_id(req, 1);
        if (!id) return id.error();
        auto removed = model::remove_clip(db, caller, *id);
        if (!removed) return removed.error();
        // The database row goes first. The stored object is removed only when the removal reports
        // one, and the store's result is not checked.
        if (*removed) store.remove((*removed)->key);
        return no_content();
      });

  routes.authed(
      "GET", "/api/clips/([^/]+)/file",
      [&db, &store](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
        auto id = path_id(req, 1);
        if (!id) return id.error();
        auto query = validation::file_url_request(query_json(req));
        if (!query) return query.error();
        auto file = model::clip_file(db, caller, *id);
        if (!file) return file.error();
        // The disposition comes from the query, and the clip's own name and MIME type go into the
        // link the store signs.
        auto link = store.file_url(file->key, query->disposition, file->name, file->mime);
        if (!link) return link.error();
        return Reply{200, replies::file_link(*link)};
      });
}

}  // namespace vemtra::service::api
