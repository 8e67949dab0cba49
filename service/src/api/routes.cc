/*
 * Wires handlers onto the HTTP router. open and authed wrap each handler so that its Result
 * becomes a response and any std::exception becomes a 500; authed first turns the bearer token
 * into a caller through model::authenticate. mount_service_routes registers the storage routes, an
 * OPTIONS answer for every /api/ path, and then each area's routes. The remaining helpers turn the
 * request body, the query and the path groups into values the handlers read.
 */
#include "api/routes.h"

#include <cstdio>

#include "base/text.h"
#include "storage/storage_routes.h"
#include "validation/json_text.h"

namespace vemtra::service::api {
namespace {

void send_reply(http::Response& res, const Reply& reply) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  res.park = reply.park;
  // A 204 gets no body. Every other status is written as JSON, and a null body becomes the text
  // "null".
  if (reply.status != 204) res.set_content(reply.body.dump(), "application/json");
}

std::string bearer_token(const http::Request& req) {
  const auto header = req.header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  // The prefix is matched case-sensitively and must be followed by something: "Bearer abc" gives
  // "abc", while a bare "Bearer " or a missing header gives an empty token.
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return header.substr(kPrefix.size());
}

// Runs a handler with every failure turned into a refusal; nothing thrown
// leaves for the HTTP library's threads.
void guarded(http::Response& res, const std::function<Result<Reply>()>& run) {
  try {
    auto reply = run();
    if (reply) {
      send_reply(res, *reply);
    } else {
      send_error(res, reply.error());
    }
  } catch (const std::exception& e) {
    // The exception text goes only to stderr. The client receives the generic 500.
    std::fprintf(stderr, "handler: %s\n", e.what());
    send_error(res, {500, "Something went wrong on the server", "internal"});
  }
}

}  // namespace

void Routes::open(const std::string& method, const std::string& pattern, PublicHandler handler) {
  router_.add(method, pattern,
              [handler = std::move(handler)](const http::Request& req, http::Response& res) {
                guarded(res, [&] { return handler(req); });
              });
}

void Routes::authed(const std::string& method, const std::string& pattern, Handler handler) {
  router_.add(method, pattern,
              [&db = context_.db, handler = std::move(handler)](const http::Request& req,
                                                                http::Response& res) {
                guarded(res, [&]() -> Result<Reply> {
                  // An empty token is handed to authenticate like any other, and its refusal is
                  // answered as is.
                  auto caller = model::authenticate(db, bearer_token(req));
                  if (!caller) return caller.error();
                  return handler(req, *caller);
                });
              });
}

void mount_service_routes(http::Router& router, const Context& context) {
  storage::mount_storage_routes(router, context.store);
  // A CORS preflight to any /api/ path answers 204 with no body and no authentication.
  router.add("OPTIONS", "/api/.*",
             [](const http::Request&, http::Response& res) { res.status = 204; });
  Routes routes(router, context);
  mount_auth_routes(routes);
  mount_clip_routes(routes);
  mount_upload_routes(routes);
  mount_e2ee_routes(routes);
}

Result<Json> body_json(const http::Request& req) {
  // An empty body reads as {}, so routes whose fields are all optional accept a bodyless request.
  if (req.body.empty()) return Json::object();
  auto parsed = validation::parse_json(req.body);
  if (!parsed) return bad_request("The request body isn't valid JSON");
  return std::move(*parsed);
}

Result<std::string> path_id(const http::Request& req, std::size_t index) {
  // An out-of-range group or a text that is not a UUID answers 404, as for an unknown id.
  if (index >= req.matches.size() || !text::is_uuid(req.matches[index])) return not_found();
  // Ids are stored as they were made, in lower case; a UUID's letters may
  // come in either case.
  return text::lower(req.matches[index]);
}

Json query_json(const http::Request& req) {
  Json query = Json::object();
  // Every value is kept as a JSON string. The validators convert numbers and flags themselves.
  for (const auto& [name, value] : req.params) query[name] = value;
  return query;
}

}  // namespace vemtra::service::api
