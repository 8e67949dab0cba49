// The host commands secret_get, secret_set and secret_delete: the limits and
// texts the Client relies on, over any CredentialStore; and the viewer key's
// viewer_key_get and viewer_key_set. UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "common/secret_text.h"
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
// The host's copies of the value (the store's answer included) are wiped.
Result<std::optional<SecretText>> secret_get(platform::CredentialStore& store,
                                             const std::string& identifier,
                                             const std::string& account);

// Creates or replaces the entry. On failure an earlier value stays. The copy
// handed to the store is wiped after the write.
Status secret_set(platform::CredentialStore& store, const std::string& identifier,
                  const std::string& account, std::string_view value);

// Removes the entry; succeeds when nothing was stored.
Status secret_delete(platform::CredentialStore& store, const std::string& identifier,
                     const std::string& account);

// The bridge handlers: each reads its arguments (`account`, `value`) and
// answers as above, with null for a success without a value.
Result<nlohmann::json> handle_secret_get(CommandCall& call);
Result<nlohmann::json> handle_secret_set(CommandCall& call);
Result<nlohmann::json> handle_secret_delete(CommandCall& call);
// The viewer key, or null when none is set.
Result<nlohmann::json> handle_viewer_key_get(CommandCall& call);
// Sets the viewer key to `value`; null or left out empties it.
Result<nlohmann::json> handle_viewer_key_set(CommandCall& call);

}  // namespace vemtra
