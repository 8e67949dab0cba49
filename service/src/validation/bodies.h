// The service's acceptance rules: one schema per request body and query,
// with the limits and messages the Client relies on. Each rule lists its
// fields in the order they are checked; the first violation is reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "validation/schema.h"

namespace vemtra::service::validation {

inline constexpr std::uint64_t kMaxFileSize = 10'737'418'240;  // 10 GiB
inline constexpr std::size_t kMaxEnvelope = 600'000;
inline constexpr std::size_t kMaxFileMeta = 8'000;
// The longest a change-feed request may ask to be held for news (`wait`).
inline constexpr int kMaxChangesWaitSeconds = 30;

// Messages the Client shows as they stand.
inline constexpr const char* kEnterValidEmail = "Enter a valid email";
inline constexpr const char* kPasswordTooShort = "Password must be at least 8 characters";
inline constexpr const char* kUpdateClient =
    "Update vemtra: every clip is end-to-end encrypted now";
inline constexpr const char* kFileEmpty = "That file is empty";
inline constexpr const char* kFileTooBig = "Files can be up to 10 GB";
inline constexpr const char* kInvalidKeyId = "Invalid key id";
inline constexpr const char* kInvalidPublicKey = "Invalid public key";
inline constexpr const char* kExpected32Bytes = "Expected 32 bytes, base64";
inline constexpr const char* kTeamNameMissing = "Give your team a name";

// Account
const Schema& signup_body();
const Schema& login_body();
const Schema& web_link_body();

// Clips
const Schema& create_clip_body();
const Schema& pin_body();
const Schema& upload_request_body();
const Schema& upload_parts_body();
const Schema& upload_abort_body();
const Schema& upload_complete_body();

// Queries (values arrive as text)
const Schema& file_url_query();
const Schema& list_query();
const Schema& changes_query();

// End-to-end encryption
const Schema& register_key_body();
const Schema& start_pairing_body();
const Schema& claim_pairing_body();
const Schema& reveal_pairing_body();
const Schema& approve_pairing_body();
const Schema& create_team_key_body();
const Schema& add_team_shares_body();
const Schema& migrate_body();

// One service-wide setting: its name, what a value must be, and its value
// until the admin sets one.
struct Setting {
  std::string name;
  Schema schema;
  Json fallback;
};
// Every setting, in the order they are checked.
const std::vector<Setting>& settings();

// Service-wide settings as the admin merges them (any of settings()), and
// team names.
const Schema& settings_patch();
const Schema& team_name();

}  // namespace vemtra::service::validation
