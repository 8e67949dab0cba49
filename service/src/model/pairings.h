// The pairing relay: a device without the account key (the requester)
// publishes a request; another device of the account claims it (becoming
// its approver), the requester reveals its nonce, the approver stores the
// sealed key. The service only relays and enforces who may do each step.
// A request lives at most 15 minutes; after that, or once the requester
// cancels it, it answers 404. A cancel by any other device denies it, which
// the requester sees in its view.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "db/database.h"
#include "model/accounts.h"

namespace vemtra::service::model {

inline constexpr std::int64_t kPairingLifetimeSeconds = std::int64_t{15} * 60;

// PairingSummary list: open requests of the caller's other devices, oldest
// first, each with `claimedElsewhere`.
Json waiting_pairings(db::Connection& c, const Caller& caller);

// Answers {id} of a new request by the calling device.
Result<Json> start_pairing(db::Database& db, const Caller& caller,
                           const validation::PairingStart& request);

// PairingView of a request of the caller's account, or 404.
Result<Json> pairing_view(db::Database& db, const Caller& caller, const std::string& id);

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
