/*
 * Stores device-pairing requests for one account and moves each one through its steps.
 * start_pairing() records the requester's public key and commit. claim_pairing() lets one other
 * device take the request with its own key and nonce, reveal_pairing() then stores the requester's
 * nonce, and approve_pairing() stores the sealed answer. Each step runs in one write through
 * with_pairing(), which purges expired rows and loads only a live request of the caller's account.
 * Reads skip expired rows by their creation time.
 */
#include "model/pairings.h"

#include <optional>

#include "base/clock.h"
#include "base/crypto.h"

namespace vemtra::service::model {
namespace {

// One pairings row as load() reads it; each optional column stays empty until the step that fills
// it.
struct Pairing {
  std::string id, requester_device, public_key, commit;
  std::optional<std::string> requester_nonce, approver_device, approver_public, approver_nonce,
      sealed;
  bool denied = false;
};

// Requests made before this time (Unix seconds) are gone.
std::int64_t oldest_alive(const db::Connection& c) {
  // A request created exactly kPairingLifetimeSeconds ago still passes the >= checks, and one
  // second later it is gone, timed by the connection's clock.
  return clock::unix_seconds(c.now()) - kPairingLifetimeSeconds;
}

// The request if it belongs to the caller's account and is still alive.
std::optional<Pairing> load(db::Connection& c, const Caller& caller, const std::string& id) {
  db::Statement s(
      c,
      "SELECT id, requester_device, public_key, commit_hex, requester_nonce, approver_device, "
      "approver_public, approver_nonce, sealed, denied FROM pairings "
      "WHERE id = ? AND user_id = ? AND created_at >= ?");
  // The user_id filter makes another account's request look the same as an unknown or expired one:
  // not found.
  if (!s.bind_all(id, caller.user_id, oldest_alive(c)).step()) return std::nullopt;
  return Pairing{s.text(0),       s.text(1),       s.text(2),       s.text(3),
                 s.maybe_text(4), s.maybe_text(5), s.maybe_text(6), s.maybe_text(7),
                 s.maybe_text(8), s.int64(9) != 0};
}

ApiError gone() { return not_found("That pairing request is gone"); }

// Runs `change` on a live request of the caller's account, in one write.
template <typename Fn>
Status with_pairing(db::Database& db, const Caller& caller, const std::string& id, Fn&& change) {
  return db.write([&](db::Connection& c) -> Status {
    c.note_change(caller.user_id);
    // Expired rows of every account are deleted here. Reads never delete, so they keep their own
    // time filter.
    db::Statement(c, "DELETE FROM pairings WHERE created_at < ?").bind(1, oldest_alive(c)).run();
    auto pairing = load(c, caller, id);
    if (!pairing) return gone();
    // `change` gets the row loaded within this same write.
    return change(c, *pairing);
  });
}

// Stores `value` into `column` once; the same value again is a harmless
// retry, another value a conflict.
Status set_once(db::Connection& c, const std::string& id, const char* column,
                const std::optional<std::string>& current, const std::string& value) {
  // A resent step with the same value succeeds without writing; a different value is a conflict.
  if (current)
    return *current == value ? Status() : conflict("That step of the pairing was already done");
  // Column names can't be bound, so `column` is built into the text, and callers pass only
  // requester_nonce or sealed.
  db::Statement(c, std::string("UPDATE pairings SET ") + column + " = ? WHERE id = ?")
      .bind_all(value, id)
      .run();
  return {};
}

}  // namespace

std::vector<PairingSummary> waiting_pairings(db::Connection& c, const Caller& caller) {
  // Lists requests that other devices of the account can still act on: not the caller's own, not
  // denied, not sealed, not expired. They are ordered oldest first, with id breaking ties within
  // one second.
  db::Statement s(c,
                  "SELECT id, label, device_type, approver_device FROM pairings "
                  "WHERE user_id = ? AND requester_device <> ? AND denied = 0 AND sealed IS NULL "
                  "AND created_at >= ? "
                  "ORDER BY created_at, id");
  s.bind_all(caller.user_id, caller.device_id, oldest_alive(c));
  std::vector<PairingSummary> list;
  while (s.step()) {
    const auto approver = s.maybe_text(3);
    // The last field is true when a device other than the caller has already claimed the request.
    list.push_back(
        {s.text(0), s.text(1), s.text(2), approver.has_value() && *approver != caller.device_id});
  }
  return list;
}

Result<std::string> start_pairing(db::Database& db, const Caller& caller,
                                  const validation::PairingStart& request) {
  return db.write([&](db::Connection& c) -> Result<std::string> {
    db::Statement device(c, "SELECT label, device_type FROM devices WHERE id = ?");
    // The caller's device row supplies the label and type that other devices will see; if the row
    // is missing, the session is treated as ended.
    if (!device.bind(1, caller.device_id).step())
      return ApiError{401, "Your session has ended. Log in again.", "unauthorized"};
    const auto id = crypto::new_uuid();
    db::Statement(c,
                  "INSERT INTO pairings(id, user_id, requester_device, label, device_type, "
                  "public_key, commit_hex, "
                  "created_at) VALUES(?,?,?,?,?,?,?,?)")
        .bind_all(id, caller.user_id, caller.device_id, device.text(0), device.text(1),
                  request.public_key, request.commit, clock::unix_seconds(c.now()))
        .run();
    c.note_change(caller.user_id);
    return id;
  });
}

Result<PairingView> pairing_view(db::Database& db, const Caller& caller, const std::string& id) {
  return db.read([&](db::Connection& c) -> Result<PairingView> {
    const auto p = load(c, caller, id);
    if (!p) return gone();
    // Stays empty for a device of the account that is neither side; that device can still read the
    // request.
    std::optional<PairingRole> role;
    if (p->approver_device == caller.device_id) role = PairingRole::kApprover;
    if (p->requester_device == caller.device_id) role = PairingRole::kRequester;
    return PairingView{.role = role,
                       .denied = p->denied,
                       .requester_public = p->public_key,
                       .commit = p->commit,
                       .requester_nonce = p->requester_nonce,
                       .approver_public = p->approver_public,
                       .approver_nonce = p->approver_nonce,
                       .sealed = p->sealed};
  });
}

Status claim_pairing(db::Database& db, const Caller& caller, const std::string& id,
                     const validation::PairingClaim& request) {
  return with_pairing(db, caller, id, [&](db::Connection& c, const Pairing& p) -> Status {
    if (p.requester_device == caller.device_id)
      return forbidden("A device can't answer its own pairing request");
    // p.sealed tests the optional, so any stored answer closes the request.
    if (p.denied || p.sealed)
      return conflict("That pairing request is already closed", "pairing_closed");
    const auto& approver_public = request.approver_public;
    const auto& approver_nonce = request.approver_nonce;
    // The first claimant wins. The same device resending an identical key and nonce gets success;
    // anything else is a conflict.
    if (p.approver_device) {
      const bool retry = *p.approver_device == caller.device_id &&
                         p.approver_public == approver_public && p.approver_nonce == approver_nonce;
      return retry
                 ? Status()
                 : conflict("Another device is already answering this request", "pairing_claimed");
    }
    db::Statement(c,
                  "UPDATE pairings SET approver_device = ?, approver_public = ?, approver_nonce = "
                  "? WHERE id = ?")
        .bind_all(caller.device_id, approver_public, approver_nonce, p.id)
        .run();
    return {};
  });
}

Status reveal_pairing(db::Database& db, const Caller& caller, const std::string& id,
                      const validation::PairingReveal& request) {
  return with_pairing(db, caller, id, [&](db::Connection& c, const Pairing& p) -> Status {
    if (p.requester_device != caller.device_id)
      return forbidden("Only the requesting device can do that");
    if (p.denied) return conflict("That pairing request is already closed", "pairing_closed");
    // Requiring a claim means the requester's nonce is stored only after an approver's key and
    // nonce are.
    if (!p.approver_device)
      return conflict("No device has answered this request yet", "pairing_unclaimed");
    return set_once(c, p.id, "requester_nonce", p.requester_nonce, request.nonce);
  });
}

Status approve_pairing(db::Database& db, const Caller& caller, const std::string& id,
                       const validation::PairingApproval& request) {
  return with_pairing(db, caller, id, [&](db::Connection& c, const Pairing& p) -> Status {
    // While no one has claimed the request, the empty optional never equals the caller's id, so
    // the answer is forbidden, not a conflict.
    if (p.approver_device != caller.device_id)
      return forbidden("Only the device answering this request can do that");
    if (p.denied) return conflict("That pairing request is already closed", "pairing_closed");
    // Sealing waits for the reveal, which fixes the order: claim, reveal, approve.
    if (!p.requester_nonce)
      return conflict("The requesting device hasn't shown its code yet", "pairing_not_revealed");
    return set_once(c, p.id, "sealed", p.sealed, request.sealed);
  });
}

Status cancel_pairing(db::Database& db, const Caller& caller, const std::string& id) {
  return with_pairing(db, caller, id, [&](db::Connection& c, const Pairing& p) -> Status {
    // The requester withdraws by deleting the row. Any other device marks it denied instead, which
    // drops it from waiting lists while pairing_view can still read it until it expires.
    if (p.requester_device == caller.device_id) {
      db::Statement(c, "DELETE FROM pairings WHERE id = ?").bind(1, p.id).run();
    } else {
      db::Statement(c, "UPDATE pairings SET denied = 1 WHERE id = ?").bind(1, p.id).run();
    }
    return {};
  });
}

}  // namespace vemtra::service::model
