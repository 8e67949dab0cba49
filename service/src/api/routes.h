// Routes: how the API's handlers are registered on the HTTP server. A
// handler receives the request (and, on authenticated routes, the caller)
// and answers a Reply or an ApiError; this layer authenticates, turns
// errors into {"error":{"message","code"}}, and keeps exceptions inside.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "db/database.h"
#include "http/error_reply.h"
#include "http/notice_board.h"
#include "http/router.h"
#include "model/accounts.h"
#include "storage/object_store.h"
#include "validation/requests.h"

namespace vemtra::service::api {

using Json = nlohmann::json;

// NOLINTNEXTLINE(bugprone-exception-escape): moving a JSON body never throws.
struct Reply {
  int status = 200;  // 204 answers no body
  Json body;
  http::Fields headers = {};
  // Hold the request back for news instead of answering (http::Park).
  std::optional<http::Park> park = std::nullopt;
};

inline Reply no_content() { return {204, nullptr}; }

using PublicHandler = std::function<Result<Reply>(const http::Request&)>;
using Handler = std::function<Result<Reply>(const http::Request&, const model::Caller&)>;

// What every handler may use. What it names outlives the server; routes
// keep their own copy of the rest.
struct Context {
  db::Database& db;
  storage::ObjectStore& store;
  // Where requests held for news wait, and changes are noticed.
  http::NoticeBoard& notices;
  std::string public_url;    // origin of this service as clients reach it
  bool changes_wait = true;  // ServeOptions::changes_wait
};

class Routes {
 public:
  Routes(http::Router& router, Context context) : router_(router), context_(std::move(context)) {}

  // `method` is GET, POST, PUT, PATCH, DELETE or OPTIONS; `pattern` a regular
  // expression over the path whose groups are the path parameters.
  void open(const std::string& method, const std::string& pattern, PublicHandler handler);
  void authed(const std::string& method, const std::string& pattern, Handler handler);

  Context& context() { return context_; }

 private:
  http::Router& router_;
  Context context_;
};

// The request body as JSON; invalid JSON is a 400 refusal. An empty body
// counts as {}.
Result<Json> body_json(const http::Request& req);

// The query parameters as a JSON object of texts.
Json query_json(const http::Request& req);

// A model's answer as a reply: its value written by `write` (one of
// replies.h) with `status`, or 204 for a Status.
template <typename T, typename Write>
Result<Reply> answer(const Result<T>& result, Write&& write, int status = 200) {
  if (!result) return result.error();
  return Reply{status, write(*result)};
}
inline Result<Reply> answer(const Status& done) {
  if (!done) return done.error();
  return no_content();
}

// Reads the body with `read` (one of validation/requests.h) and hands the
// request to `fn`; a refusal of either answers as it is.
template <typename Read, typename Fn>
Result<Reply> with_body(const http::Request& req, Read&& read, Fn&& fn) {
  auto json = body_json(req);
  if (!json) return json.error();
  auto body = read(*json);
  if (!body) return body.error();
  return fn(*body);
}

// The path parameter `index` (1-based) when it is a UUID; anything else
// names nothing and answers 404.
Result<std::string> path_id(const http::Request& req, std::size_t index);

using http::send_error;

// Registers every route of the service: storage, CORS preflight, the API.
// REQUIRES: what `context` names outlives the server.
void mount_service_routes(http::Router& router, const Context& context);

// Registers each area's routes.
void mount_auth_routes(Routes& routes);
void mount_clip_routes(Routes& routes);
void mount_upload_routes(Routes& routes);
void mount_e2ee_routes(Routes& routes);

}  // namespace vemtra::service::api
