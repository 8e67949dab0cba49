// End-to-end encryption routes: the account key, the pairing relay, team
// keys and the migration of clips stored before encryption.
#include "api/replies.h"
#include "api/routes.h"
#include "model/clips.h"
#include "model/pairings.h"
#include "model/teams.h"

namespace vemtra::service::api {
namespace {

// A POST on one pairing request or team, named by the path, with a body
// that `read` takes.
template <typename Body>
void id_route(Routes& routes, const char* pattern, Result<Body> (*read)(const Json&),
              Status (*operation)(db::Database&, const model::Caller&, const std::string&,
                                  const Body&)) {
  // Captures the database by reference and both function pointers by value. The id comes from path
  // group 1, the body is read by `read`, and `operation` returns a Status, so success answers 204.
  routes.authed("POST", pattern,
                [&db = routes.context().db, read, operation](
                    const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  return with_body(req, read, [&](const Body& body) {
                    return answer(operation(db, caller, *id, body));
                  });
                });
}

}  // namespace

// Every route here is authenticated, and each model call receives the caller so it acts only for
// that account.
void mount_e2ee_routes(Routes& routes) {
  auto& db = routes.context().db;

  // Registering the account key answers 204 on success.
  routes.authed("PUT", "/api/e2ee/key",
                [&db](const http::Request& req, const model::Caller& caller) {
                  return with_body(req, validation::key_registration,
                                   [&](const validation::KeyRegistration& body) {
                                     return answer(model::register_key(db, caller, body));
                                   });
                });

  routes.authed(
      "POST", "/api/e2ee/pairings", [&db](const http::Request& req, const model::Caller& caller) {
        return with_body(req, validation::pairing_start, [&](const validation::PairingStart& body) {
          // Starting a pairing answers 201 with the new request's id.
          return answer(model::start_pairing(db, caller, body), replies::pairing_started, 201);
        });
      });

  // The path id must be a UUID. The view it answers tells the caller's role in the pairing, or
  // null.
  routes.authed("GET", "/api/e2ee/pairings/([^/]+)",
                [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  return answer(model::pairing_view(db, caller, *id), replies::pairing_view);
                });

  routes.authed("DELETE", "/api/e2ee/pairings/([^/]+)",
                [&db](const http::Request& req, const model::Caller& caller) -> Result<Reply> {
                  auto id = path_id(req, 1);
                  if (!id) return id.error();
                  // Cancelling answers 204 on success.
                  return answer(model::cancel_pairing(db, caller, *id));
                });

  routes.authed("GET", "/api/e2ee/teams", [&db](const http::Request&, const model::Caller& caller) {
    // One key state per team of the caller, written by replies::team_keys.
    return answer(model::team_key_states(db, caller), replies::team_keys);
  });

  // The claim, reveal and approve steps, and the two team-key routes, share one shape: an id from
  // the path, a checked body and a Status answer.
  id_route(routes, "/api/e2ee/pairings/([^/]+)/claim", validation::pairing_claim,
           model::claim_pairing);
  id_route(routes, "/api/e2ee/pairings/([^/]+)/reveal", validation::pairing_reveal,
           model::reveal_pairing);
  id_route(routes, "/api/e2ee/pairings/([^/]+)/approve", validation::pairing_approval,
           model::approve_pairing);
  id_route(routes, "/api/e2ee/teams/([^/]+)/keys", validation::team_key_creation,
           model::create_team_key);
  id_route(routes, "/api/e2ee/teams/([^/]+)/shares", validation::team_shares_addition,
           model::add_team_shares);

  // Lists the caller's clips that are still stored without encryption, for the client to encrypt
  // and send back.
  routes.authed("GET", "/api/e2ee/plaintext",
                [&db](const http::Request&, const model::Caller& caller) {
                  return answer(model::plaintext_clips(db, caller), replies::clips);
                });

  routes.authed(
      "POST", "/api/e2ee/migrate", [&db](const http::Request& req, const model::Caller& caller) {
        return with_body(req, validation::migration, [&](const validation::Migration& body) {
          // The migration answers 204 when the model accepts it.
          return answer(model::migrate_clips(db, caller, body));
        });
      });
}

}  // namespace vemtra::service::api
