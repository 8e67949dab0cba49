// The host commands secret_get, secret_set and secret_delete: the limits and
// texts the Client relies on, over any CredentialStore. UI thread.
#pragma once

#include <optional>
#include <string>

#include "common/status.h"
#include "platform/credentials.h"

namespace vemtra {

// Entries are kept under the target "<account>.<identifier>" with the user
// name `account`. Limits checked before the store is called:
//   account longer than 513 bytes ->
//     "Attribute 'user' is longer than platform limit of 513 chars"
//   (secret_set) value longer than 2,560 bytes as UTF-16 ->
//     "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars"
// The value's UTF-16 limit holds on every platform, so a record written on
// one fits all.

// Returns the stored text, nullopt when nothing is stored, "Data is not
// UTF-8 encoded" when the stored bytes are not a text, or the store's error
// text.
Result<std::optional<std::string>> secret_get(platform::CredentialStore& store,
                                              const std::string& identifier,
                                              const std::string& account);

// Creates or replaces the entry. On failure an earlier value stays.
Status secret_set(platform::CredentialStore& store, const std::string& identifier,
                  const std::string& account, const std::string& value);

// Removes the entry; succeeds when nothing was stored.
Status secret_delete(platform::CredentialStore& store, const std::string& identifier,
                     const std::string& account);

}  // namespace vemtra
