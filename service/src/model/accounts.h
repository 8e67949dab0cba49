// Accounts, devices and sessions. Each sign-up or log-in creates one device
// with its own bearer token; the token is stored only as its SHA-256 hash.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "db/database.h"
#include "validation/requests.h"

namespace vemtra::service::model {

// Answers are built in the wire form the requests arrive in.
using validation::Json;

// Who is calling: the account and the device whose token was presented.
struct Caller {
  std::string user_id;
  std::string device_id;
  std::string email;
};

// Answers {token, user:{id,email}} for a new account. Fails with 409 when
// the e-mail is taken, 403 `signups_disabled` when sign-ups are off.
Result<Json> sign_up(db::Database& db, const validation::Credentials& request);

inline constexpr std::string_view kWrongCredentialsCode = "invalid_credentials";

// Answers {token, user}. Fails with 401 `invalid_credentials` for an unknown
// e-mail or a wrong password, and with 403 `banned` for a suspended account.
Result<Json> log_in(db::Database& db, const validation::Credentials& request);

// The caller behind a bearer token. Fails with 401 for a missing, unknown or
// ended token and with 403 `banned` for a suspended account.
Result<Caller> authenticate(db::Database& db, std::string_view token);

// Ends the caller's token.
Status log_out(db::Database& db, const Caller& caller);

// AccountInfo: {user, e2ee, teams, settings}.
Result<Json> account_info(db::Database& db, const Caller& caller);

// Records the account's key id and public key. Fails with 409 `key_conflict`
// when another key is registered and `replace` is false. Registration ends
// any old passphrase record.
Status register_key(db::Database& db, const Caller& caller,
                    const validation::KeyRegistration& request);

// The id of the account with this e-mail (trimmed, lower-cased), or 404.
Result<std::string> user_id_by_email(db::Connection& c, const std::string& email);

// Admin: suspend or restore an account.
Status set_banned(db::Database& db, const std::string& email, bool banned);

// Admin: store an old passphrase record {salt, wrappedKey, iterations}.
Status set_legacy(db::Database& db, const std::string& email, const Json& legacy);

}  // namespace vemtra::service::model
