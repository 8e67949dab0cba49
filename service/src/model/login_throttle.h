// LoginThrottle: how often one account, and one network address, may fail to
// log in. A few failures cost nothing (a person mistyping); past them each
// failure doubles the wait before the next attempt, up to a ceiling, and
// quiet time forgets them. A guessing script is slowed to a few tries an
// hour per account and per address, and the attempts it is refused never
// reach the password hash, so everyone else's log-in keeps its turn.
//
// Behind a proxy every caller has the proxy's address, and the per-address
// limit then counts them all together.
//
// Thread-safe. Times are passed in, so tests drive the clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"

namespace vemtra::service::model {

using ThrottleClock = std::chrono::steady_clock;

struct ThrottleRules {
  int free_failures = 0;              // failures before any wait
  std::chrono::seconds first_wait{};  // the wait after the first failure past them
  std::chrono::seconds longest_wait{};
  std::chrono::seconds forget_after{};  // quiet time that clears the failures
};

// Five mistakes of one person never meet a wait; an address, which a
// household or an office may share, gets more.
inline constexpr ThrottleRules kAccountRules{5, std::chrono::seconds(1), std::chrono::minutes(15),
                                             std::chrono::hours(1)};
inline constexpr ThrottleRules kAddressRules{20, std::chrono::seconds(1), std::chrono::minutes(15),
                                             std::chrono::hours(1)};
// Addresses and accounts remembered at most; the oldest quiet ones go first.
inline constexpr std::size_t kThrottleEntries = 100'000;

// The refusal of an attempt that came too soon: 429 with Retry-After.
ApiError too_many_attempts(std::chrono::seconds wait);

class LoginThrottle {
 public:
  LoginThrottle(ThrottleRules account, ThrottleRules address,
                std::size_t max_entries = kThrottleEntries)
      : rules_{account, address}, max_entries_(max_entries) {}

  // Before the password is checked: the wait still owed by the account or
  // the address, or nothing when the attempt may go ahead. An admitted
  // attempt counts as a failure of its account until finish() says
  // otherwise, so a burst of parallel guesses is judged as if each had
  // already failed; many people behind one address may log in at once.
  std::optional<std::chrono::seconds> admit(const std::string& account, const std::string& address,
                                            ThrottleClock::time_point now);
  // After an admitted attempt. A success clears the account's failures but
  // not the address's: one good account must not launder a guesser's address.
  void finish(const std::string& account, const std::string& address, bool failed,
              ThrottleClock::time_point now);

  // The process's throttle, with kAccountRules and kAddressRules.
  static LoginThrottle& shared();

 private:
  struct Entry {
    int failures = 0;
    int running = 0;
    ThrottleClock::time_point last;  // the last failure or admission
  };
  enum Kind { kAccount = 0, kAddress = 1 };

  Entry& entry(Kind kind, const std::string& key, ThrottleClock::time_point now);
  std::chrono::seconds owed(Kind kind, const Entry& e, ThrottleClock::time_point now) const;
  void make_room(ThrottleClock::time_point now);

  const ThrottleRules rules_[2];
  const std::size_t max_entries_;
  std::mutex mu_;
  std::map<std::string, Entry> entries_[2];  // GUARDED_BY(mu_)
};

}  // namespace vemtra::service::model
