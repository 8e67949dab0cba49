// Account routes: sign-up, log-in, the account record, web links, log-out.
#include "api/replies.h"
#include "api/routes.h"
#include "model/login_throttle.h"

namespace vemtra::service::api {

// Each handler keeps a reference to the database named by the context, which must outlive the
// server.
void mount_auth_routes(Routes& routes) {
  auto& db = routes.context().db;

  // Sign-up needs no token and answers 201 with the new session.
  routes.open("POST", "/api/auth/signup", [&db](const http::Request& req) {
    return with_body(req, validation::signup_request, [&](const validation::Credentials& body) {
      return answer(model::sign_up(db, body), replies::signed_in, 201);
    });
  });

  routes.open("POST", "/api/auth/login", [&db](const http::Request& req) {
    return with_body(
        req, validation::login_request, [&](const validation::Credentials& body) -> Result<Reply> {
          auto& throttle = model::LoginThrottle::shared();
          const auto& address = req.remote_address;
          // The throttle is asked before the credentials are checked. A returned wait means the
          // attempt is refused without touching the account.
          if (const auto wait = throttle.admit(body.email, address, model::ThrottleClock::now())) {
            return model::too_many_attempts(*wait);
          }
          auto result = model::log_in(db, body);
          // Only a wrong-credentials error counts as a failed attempt. Any other error, and
          // success, are reported to the throttle as not failed.
          const bool failed = !result && result.error().code == model::kWrongCredentialsCode;
          // Every admitted attempt is reported back, so the throttle sees successes as well as
          // failures.
          throttle.finish(body.email, address, failed, model::ThrottleClock::now());
          return answer(result, replies::signed_in);
        });
  });

  routes.authed("GET", "/api/auth/me", [&db](const http::Request&, const model::Caller& caller) {
    return answer(model::account_info(db, caller), replies::account);
  });

  // There is no web site behind this stand-in: the link opens the page at
  // the service's own origin and carries no credential.
  routes.authed(
      "POST", "/api/auth/web-link",
      [origin = routes.context().public_url](const http::Request& req, const model::Caller&) {
        return with_body(req, validation::web_link_request,
                         [&](const validation::WebLinkRequest& body) -> Result<Reply> {
                           return Reply{200, replies::web_link(origin + body.next)};
                         });
      });

  routes.authed("POST", "/api/auth/logout",
                [&db](const http::Request&, const model::Caller& caller) {
                  // log_out yields a Status, so success answers 204 with no body.
                  return answer(model::log_out(db, caller));
                });
}

}  // namespace vemtra::service::api
