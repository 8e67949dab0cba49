#include "api/routes.h"

#include <cstdio>

#include "common/text.h"

namespace vemtra::service::api {
namespace {

void send_reply(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  if (reply.status != 204) res.set_content(reply.body.dump(), "application/json");
}

std::string bearer_token(const httplib::Request& req) {
  const auto header = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return header.substr(kPrefix.size());
}

// Runs a handler with every failure turned into a refusal; nothing thrown
// leaves for the HTTP library's threads.
void guarded(httplib::Response& res, const std::function<Result<Reply>()>& run) {
  try {
    auto reply = run();
    if (reply) {
      send_reply(res, *reply);
    } else {
      send_error(res, reply.error());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "handler: %s\n", e.what());
    send_error(res, {500, "Something went wrong on the server", "internal"});
  }
}

}  // namespace

void Routes::add(const std::string& method, const std::string& pattern, httplib::Server::Handler handler) {
  if (method == "GET") server_.Get(pattern, std::move(handler));
  if (method == "POST") server_.Post(pattern, std::move(handler));
  if (method == "PUT") server_.Put(pattern, std::move(handler));
  if (method == "PATCH") server_.Patch(pattern, std::move(handler));
  if (method == "DELETE") server_.Delete(pattern, std::move(handler));
}

void Routes::open(const std::string& method, const std::string& pattern, PublicHandler handler) {
  add(method, pattern, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&] { return handler(req); });
  });
}

void Routes::authed(const std::string& method, const std::string& pattern, Handler handler) {
  add(method, pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&]() -> Result<Reply> {
      auto caller = model::authenticate(context_.db, bearer_token(req));
      if (!caller) return caller.error();
      return handler(req, *caller);
    });
  });
}

Result<Json> checked_body(const httplib::Request& req, const validation::Schema& schema) {
  Json body = Json::object();
  if (!req.body.empty()) {
    body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return bad_request("The request body isn't valid JSON");
  }
  return validation::check(schema, body);
}

Result<std::string> path_id(const httplib::Request& req, std::size_t index) {
  if (index >= req.matches.size() || !text::is_uuid(req.matches[index].str())) return not_found();
  // Ids are stored as they were made, in lower case; a UUID's letters may
  // come in either case.
  return text::lower(req.matches[index].str());
}

Result<Json> checked_query(const httplib::Request& req, const validation::Schema& schema) {
  Json query = Json::object();
  for (const auto& [name, value] : req.params) query[name] = value;
  return validation::check(schema, query);
}

}  // namespace vemtra::service::api
