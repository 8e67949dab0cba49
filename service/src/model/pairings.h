// The pairing relay: a device without the account key (the requester)
// publishes a request; another device of the account claims it (becoming
// its approver), the requester reveals its nonce, the approver stores the
// sealed key. The service only relays and enforces who may do each step.
// A request lives at most 15 minutes; after that, or once the requester
// cancels it, it answers 404. A cancel by any other device denies it, which
// the requester sees in its view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/database.h"
#include "model/accounts.h"

namespace vemtra::service::model {

inline constexpr std::int64_t kPairingLifetimeSeconds = std::int64_t{15} * 60;

// An open request of another device of the caller's account.
struct PairingSummary {
  std::string id;
  std::string label;
  std::string device_type;
  bool claimed_elsewhere = false;  // another device of the account answers it
};

enum class PairingRole { kRequester, kApprover };

// A request as one device of the account sees it.
struct PairingView {
  std::optional<PairingRole> role;  // none for a device that is neither
  bool denied = false;
  std::string requester_public;
  std::string commit;
  std::optional<std::string> requester_nonce;
  std::optional<std::string> approver_public;
  std::optional<std::string> approver_nonce;
  std::optional<std::string> sealed;
};

// Open requests of the caller's other devices, oldest first.
std::vector<PairingSummary> waiting_pairings(db::Connection& c, const Caller& caller);

// Answers the id of a new request by the calling device.
Result<std::string> start_pairing(db::Database& db, const Caller& caller,
                                  const validation::PairingStart& request);

// A request of the caller's account, or 404.
Result<PairingView> pairing_view(db::Database& db, const Caller& caller, const std::string& id);

// Binds the request to the calling device. 403 for the requester itself,
// 409 when another device holds it or it was denied or answered.
Status claim_pairing(db::Database& db, const Caller& caller, const std::string& id,
                     const validation::PairingClaim& request);

// Stores the requester's nonce. 403 unless the caller is the requester, 409
// before a claim or when another nonce was stored.
Status reveal_pairing(db::Database& db, const Caller& caller, const std::string& id,
                      const validation::PairingReveal& request);

// Stores the sealed key. 403 unless the caller holds the claim, 409 before
// the nonce is revealed or when another box was stored.
Status approve_pairing(db::Database& db, const Caller& caller, const std::string& id,
                       const validation::PairingApproval& request);

// The requester ends its request (gone: 404 from then on); any other device
// of the account denies it.
Status cancel_pairing(db::Database& db, const Caller& caller, const std::string& id);

}  // namespace vemtra::service::model
