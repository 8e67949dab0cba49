// End-to-end encryption routes: the account key, the pairing relay, team
// keys and the migration of clips stored before encryption.
#include "api/routes.h"
#include "model/clips.h"
#include "model/pairings.h"
#include "model/teams.h"
#include "validation/bodies.h"

namespace vemtra::service::api {
namespace {

// A pairing or team operation: the path's id, then the checked body.
template <typename Op>
Handler with_id_and_body(const validation::Schema& schema, Op op) {
  return [&schema, op](const httplib::Request& req, const model::Caller& caller) -> Result<Reply> {
    auto id = path_id(req, 1);
    if (!id) return id.error();
    return with_body(req, schema, [&](const Json& body) { return answer(op(caller, *id, body)); });
  };
}

}  // namespace

void mount_e2ee_routes(Routes& routes) {
  auto& db = routes.context().db;

  routes.authed("PUT", "/api/e2ee/key", [&db](const httplib::Request& req, const model::Caller& caller) {
    return with_body(req, validation::register_key_body(),
                     [&](const Json& body) { return answer(model::register_key(db, caller, body)); });
  });

  routes.authed("POST", "/api/e2ee/pairings", [&db](const httplib::Request& req, const model::Caller& caller) {
    return with_body(req, validation::start_pairing_body(),
                     [&](const Json& body) { return answer(model::start_pairing(db, caller, body), 201); });
  });

  routes.authed("GET", "/api/e2ee/pairings/([^/]+)",
                [&db](const httplib::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  return answer(model::pairing_view(db, caller, *id));
                });

  routes.authed("POST", "/api/e2ee/pairings/([^/]+)/claim",
                with_id_and_body(validation::claim_pairing_body(), [&db](auto& caller, auto& id, auto& body) {
                  return model::claim_pairing(db, caller, id, body);
                }));

  routes.authed("POST", "/api/e2ee/pairings/([^/]+)/reveal",
                with_id_and_body(validation::reveal_pairing_body(), [&db](auto& caller, auto& id, auto& body) {
                  return model::reveal_pairing(db, caller, id, body);
                }));

  routes.authed("POST", "/api/e2ee/pairings/([^/]+)/approve",
                with_id_and_body(validation::approve_pairing_body(), [&db](auto& caller, auto& id, auto& body) {
                  return model::approve_pairing(db, caller, id, body);
                }));

  routes.authed("DELETE", "/api/e2ee/pairings/([^/]+)",
                [&db](const httplib::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  return answer(model::cancel_pairing(db, caller, *id));
                });

  routes.authed("GET", "/api/e2ee/teams", [&db](const httplib::Request&, const model::Caller& caller) {
    return answer(model::team_key_states(db, caller));
  });

  routes.authed("POST", "/api/e2ee/teams/([^/]+)/keys",
                with_id_and_body(validation::create_team_key_body(), [&db](auto& caller, auto& id, auto& body) {
                  return model::create_team_key(db, caller, id, body);
                }));

  routes.authed("POST", "/api/e2ee/teams/([^/]+)/shares",
                with_id_and_body(validation::add_team_shares_body(), [&db](auto& caller, auto& id, auto& body) {
                  return model::add_team_shares(db, caller, id, body);
                }));

  routes.authed("GET", "/api/e2ee/plaintext", [&db](const httplib::Request&, const model::Caller& caller) {
    return answer(model::plaintext_clips(db, caller));
  });

  routes.authed("POST", "/api/e2ee/migrate", [&db](const httplib::Request& req, const model::Caller& caller) {
    return with_body(req, validation::migrate_body(),
                     [&](const Json& body) { return answer(model::migrate_clips(db, caller, body)); });
  });
}

}  // namespace vemtra::service::api
