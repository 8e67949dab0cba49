// Accounts, devices and sessions. Each sign-up or log-in creates one device
// with its own bearer token; the token is stored only as its SHA-256 hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "validation/requests.h"

namespace vemtra::service::model {

// The settings and the old passphrase record are JSON objects as they
// stand: their members are named where they are checked and made.
using validation::Json;

// Who is calling: the account and the device whose token was presented.
struct Caller {
  std::string user_id;
  std::string device_id;
  std::string email;
};

struct User {
  std::string id;
  std::string email;
};

// A new device's session.
struct SignedIn {
  std::string token;
  User user;
};

// A new account and its first session. Fails with 409 when the e-mail is
// taken, 403 `signups_disabled` when sign-ups are off.
Result<SignedIn> sign_up(db::Database& db, const validation::Credentials& request);

inline constexpr std::string_view kWrongCredentialsCode = "invalid_credentials";

// A new session. Fails with 401 `invalid_credentials` for an unknown e-mail
// or a wrong password, and with 403 `banned` for a suspended account.
Result<SignedIn> log_in(db::Database& db, const validation::Credentials& request);

// The caller behind a bearer token. Fails with 401 for a missing, unknown or
// ended token and with 403 `banned` for a suspended account.
Result<Caller> authenticate(db::Database& db, std::string_view token);

// Ends the caller's token.
Status log_out(db::Database& db, const Caller& caller);

// The account's registered key; all three are absent before one is.
struct AccountKey {
  std::optional<std::string> key_id;
  std::optional<std::string> public_key;
  std::optional<Json> legacy;  // an old passphrase record, until a key is registered
};

struct TeamSummary {
  std::string id;
  std::string name;
  std::int64_t member_count = 0;
};

// NOLINTNEXTLINE(bugprone-exception-escape): moving the settings' JSON never throws.
struct AccountInfo {
  User user;
  AccountKey e2ee;
  std::vector<TeamSummary> teams;
  Json settings;  // every member of the service settings
};

Result<AccountInfo> account_info(db::Database& db, const Caller& caller);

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
