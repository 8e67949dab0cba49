/*
 * Account operations over the database: signing up, logging in, checking a bearer token, logging
 * out, reading account details, registering an encryption key, and operator changes looked up by
 * e-mail. Password hashing and checking run outside any database closure, and only with a turn
 * from the shared HashGate, waited for up to kHashWait; a caller who gets no turn is answered with
 * hashing_busy. Each sign-in adds a device row holding only the SHA-256 hex of a fresh token, and
 * authenticate hashes the presented token the same way to find that device and its user.
 */
#include "model/accounts.h"

#include "base/clock.h"
#include "base/crypto.h"
#include "base/text.h"
#include "model/hash_gate.h"
#include "model/settings.h"

namespace vemtra::service::model {
namespace {

ApiError banned_error() { return forbidden("This account has been suspended", "banned"); }

// Makes a device with a fresh token for the user and answers the token.
std::string open_session(db::Connection& c, const std::string& user_id,
                         const validation::Credentials& request) {
  // The raw token is returned to the caller once; only its hash is stored, so a token can be
  // checked but not read back from the table.
  auto token = crypto::new_token();
  db::Statement(c,
                "INSERT INTO devices(id, user_id, token_hash, device_type, label, created_at) "
                "VALUES(?,?,?,?,?,?)")
      .bind_all(crypto::new_uuid(), user_id, crypto::sha256_hex(token), request.device_type,
                request.device_label, clock::format_iso(c.now()))
      .run();
  return token;
}

// A hash to check unknown e-mails against, so that a wrong e-mail costs as
// much time as a wrong password and timing does not tell which accounts exist.
const std::string& decoy_hash() {
  // Built once, on first use, and reused; hashing it again for each unknown e-mail would cost the
  // same time to no purpose.
  static const std::string hash = crypto::hash_password("decoy password, never matches");
  return hash;
}

}  // namespace

Result<SignedIn> sign_up(db::Database& db, const validation::Credentials& request) {
  const auto& email = request.email;
  std::string hash;
  {
    // The turn is released when this block ends, so the slow hash holds the gate but never the
    // write below.
    const auto turn = HashGate::shared().enter(kHashWait);
    if (!turn) return hashing_busy();
    hash = crypto::hash_password(request.password);
  }
  // An empty hash is taken as hash_password failing and answered as a server error.
  if (hash.empty()) return ApiError{500, "Something went wrong on the server", "internal"};
  return db.write([&](db::Connection& c) -> Result<SignedIn> {
    // The setting is read inside the same write that inserts the user, not ahead of it.
    if (!read_settings(c)["signupsEnabled"].get<bool>()) {
      return forbidden("Sign-ups are closed on this server", "signups_disabled");
    }
    db::Statement taken(c, "SELECT 1 FROM users WHERE email = ?");
    if (taken.bind(1, email).step())
      return conflict("An account with this email already exists", "email_taken");
    const auto id = crypto::new_uuid();
    db::Statement(c, "INSERT INTO users(id, email, password_hash, created_at) VALUES(?,?,?,?)")
        .bind_all(id, email, hash, clock::format_iso(c.now()))
        .run();
    return SignedIn{open_session(c, id, request), {id, email}};
  });
}

Result<SignedIn> log_in(db::Database& db, const validation::Credentials& request) {
  const auto& email = request.email;
  struct Found {
    std::string id, hash;
    bool banned = false;
  };
  auto found = db.read([&](db::Connection& c) -> Result<Found> {
    db::Statement s(c, "SELECT id, password_hash, banned FROM users WHERE email = ?");
    // An unknown e-mail is not an error here: it yields a Found with an empty id, from which known
    // is derived below.
    if (!s.bind(1, email).step()) return Found{};
    return Found{s.text(0), s.text(1), s.int64(2) != 0};
  });
  if (!found) return found.error();
  const bool known = !found->id.empty();
  bool matches = false;
  {
    const auto turn = HashGate::shared().enter(kHashWait);
    if (!turn) return hashing_busy();
    // Unknown e-mails are still checked, against decoy_hash, so both failing paths spend one
    // verification.
    matches = crypto::verify_password(request.password, known ? found->hash : decoy_hash());
  }
  if (!known || !matches)
    return ApiError{401, "Wrong email or password", std::string(kWrongCredentialsCode)};
  // The ban is checked only after the password matched, so an account's suspension is told only to
  // someone holding its password.
  if (found->banned) return banned_error();
  return db.write([&](db::Connection& c) -> Result<SignedIn> {
    return SignedIn{open_session(c, found->id, request), {found->id, email}};
  });
}

Result<Caller> authenticate(db::Database& db, std::string_view token) {
  // An empty token is refused without touching the database.
  if (token.empty()) return ApiError{401, "Sign in to continue", "unauthorized"};
  const auto hash = crypto::sha256_hex(token);
  return db.read([&](db::Connection& c) -> Result<Caller> {
    db::Statement s(
        c,
        "SELECT d.id, u.id, u.email, u.banned FROM devices d JOIN users u ON u.id = d.user_id "
        "WHERE d.token_hash = ?");
    if (!s.bind(1, hash).step())
      return ApiError{401, "Your session has ended. Log in again.", "unauthorized"};
    // A suspended account is refused even with a valid token, on every request.
    if (s.int64(3) != 0) return banned_error();
    // Columns are reordered here: user id, then device id, then e-mail.
    return Caller{s.text(1), s.text(0), s.text(2)};
  });
}

Status log_out(db::Database& db, const Caller& caller) {
  return db.write([&](db::Connection& c) -> Status {
    // The device row stays but its token hash becomes NULL, which no hash compares equal to, so
    // the token stops working.
    db::Statement(c, "UPDATE devices SET token_hash = NULL WHERE id = ?")
        .bind(1, caller.device_id)
        .run();
    return {};
  });
}

Result<AccountInfo> account_info(db::Database& db, const Caller& caller) {
  return db.read([&](db::Connection& c) -> Result<AccountInfo> {
    db::Statement u(c, "SELECT key_id, public_key, legacy FROM users WHERE id = ?");
    if (!u.bind(1, caller.user_id).step()) return not_found();
    AccountInfo info;
    info.user = {caller.user_id, caller.email};
    info.e2ee.key_id = u.maybe_text(0);
    info.e2ee.public_key = u.maybe_text(1);
    if (const auto legacy = u.maybe_text(2)) info.e2ee.legacy = Json::parse(*legacy);
    info.settings = read_settings(c);
    // Each team comes with its member count, ordered by name and then id so teams with equal names
    // keep a fixed order.
    db::Statement t(
        c,
        "SELECT t.id, t.name, (SELECT COUNT(*) FROM team_members m2 WHERE m2.team_id = t.id) "
        "FROM teams t JOIN team_members m ON m.team_id = t.id WHERE m.user_id = ? ORDER BY t.name, "
        "t.id");
    t.bind(1, caller.user_id);
    while (t.step()) info.teams.push_back({t.text(0), t.text(1), t.int64(2)});
    return info;
  });
}

Status register_key(db::Database& db, const Caller& caller,
                    const validation::KeyRegistration& request) {
  const auto& key_id = request.key_id;
  return db.write([&](db::Connection& c) -> Status {
    db::Statement u(c, "SELECT key_id FROM users WHERE id = ?");
    if (!u.bind(1, caller.user_id).step()) return not_found();
    const auto current = u.maybe_text(0);
    // Registering the same key id again is accepted; a different one needs request.replace. Either
    // way the legacy value is cleared.
    if (current && *current != key_id && !request.replace) {
      return conflict("This account already has a different encryption key", "key_conflict");
    }
    db::Statement(c, "UPDATE users SET key_id = ?, public_key = ?, legacy = NULL WHERE id = ?")
        .bind_all(key_id, request.public_key, caller.user_id)
        .run();
    return {};
  });
}

Result<std::string> user_id_by_email(db::Connection& c, const std::string& email) {
  db::Statement s(c, "SELECT id FROM users WHERE email = ?");
  // The e-mail is trimmed and lowercased before the lookup, while the error message quotes it as
  // given.
  if (!s.bind(1, text::lower(text::trim(email))).step())
    return not_found("No account with the email " + email);
  return s.text(0);
}

Status set_banned(db::Database& db, const std::string& email, bool banned) {
  return db.write([&](db::Connection& c) -> Status {
    auto id = user_id_by_email(c, email);
    if (!id) return id.error();
    db::Statement(c, "UPDATE users SET banned = ? WHERE id = ?").bind_all(banned, *id).run();
    return {};
  });
}

Status set_legacy(db::Database& db, const std::string& email, const Json& legacy) {
  return db.write([&](db::Connection& c) -> Status {
    auto id = user_id_by_email(c, email);
    if (!id) return id.error();
    db::Statement(c, "UPDATE users SET legacy = ? WHERE id = ?").bind_all(legacy.dump(), *id).run();
    return {};
  });
}

}  // namespace vemtra::service::model
