// End-to-end encryption routes: the account key, the pairing relay, team
// keys and the migration of clips stored before encryption.
#include "api/routes.h"
#include "model/clips.h"
#include "model/pairings.h"
#include "model/teams.h"
#include "validation/bodies.h"

namespace vemtra::service::api {
namespace {

// Operations on one pairing request or team, named by the path, with a body.
using IdOperation = Status (*)(db::Database&, const model::Caller&, const std::string&,
                               const Json&);

struct IdRoute {
  const char* pattern;
  const validation::Schema& (*schema)();
  IdOperation operation;
};

const IdRoute kIdRoutes[] = {
    {"/api/e2ee/pairings/([^/]+)/claim", validation::claim_pairing_body, model::claim_pairing},
    {"/api/e2ee/pairings/([^/]+)/reveal", validation::reveal_pairing_body, model::reveal_pairing},
    {"/api/e2ee/pairings/([^/]+)/approve", validation::approve_pairing_body,
     model::approve_pairing},
    {"/api/e2ee/teams/([^/]+)/keys", validation::create_team_key_body, model::create_team_key},
    {"/api/e2ee/teams/([^/]+)/shares", validation::add_team_shares_body, model::add_team_shares},
};

}  // namespace

void mount_e2ee_routes(Routes& routes) {
  auto& db = routes.context().db;

  routes.authed("PUT", "/api/e2ee/key",
                [&db](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::register_key_body(), [&](const Json& body) {
                    return answer(model::register_key(db, caller, body));
                  });
                });

  routes.authed("POST", "/api/e2ee/pairings",
                [&db](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::start_pairing_body(), [&](const Json& body) {
                    return answer(model::start_pairing(db, caller, body), 201);
                  });
                });

  routes.authed("GET", "/api/e2ee/pairings/([^/]+)",
                [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  return answer(model::pairing_view(db, caller, *id));
                });

  routes.authed("DELETE", "/api/e2ee/pairings/([^/]+)",
                [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  return answer(model::cancel_pairing(db, caller, *id));
                });

  routes.authed("GET", "/api/e2ee/teams", [&db](const http::Request&, const model::Caller& caller) {
    return answer(model::team_key_states(db, caller));
  });

  for (const auto& route : kIdRoutes) {
    routes.authed(
        "POST", route.pattern,
        [&db, route](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
          auto id = path_id(req, 1);
          if (!id) return id.error();
          return with_body(req, route.schema(), [&](const Json& body) {
            return answer(route.operation(db, caller, *id, body));
          });
        });
  }

  routes.authed("GET", "/api/e2ee/plaintext",
                [&db](const http::Request&, const model::Caller& caller) {
                  return answer(model::plaintext_clips(db, caller));
                });

  routes.authed("POST", "/api/e2ee/migrate",
                [&db](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::migrate_body(), [&](const Json& body) {
                    return answer(model::migrate_clips(db, caller, body));
                  });
                });
}

}  // namespace vemtra::service::api
