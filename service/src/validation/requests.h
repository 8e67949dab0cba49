// Requests as the model takes them: each body or query checked against its
// rule in bodies.h and read into a typed struct, texts normalised and
// defaults filled in. Only this layer knows the members' wire names.
//
// Each reader answers the struct, or the 400 of the first violation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "storage/completed_part.h"
#include "storage/disposition.h"
#include "validation/clip_kinds.h"
#include "validation/schema.h"

namespace vemtra::service::validation {

// Sign-up and log-in.
struct Credentials {
  std::string email;  // trimmed, lower case
  std::string password;
  std::string device_type;
  std::string device_label;  // empty when none was given
};
Result<Credentials> signup_request(const Json& body);
Result<Credentials> login_request(const Json& body);

struct WebLinkRequest {
  std::string next;  // a path of this site
};
Result<WebLinkRequest> web_link_request(const Json& body);

struct KeyRegistration {
  std::string key_id;
  std::string public_key;
  bool replace = false;
};
Result<KeyRegistration> key_registration(const Json& body);

// Clips

struct NewClip {
  std::string content;  // an envelope
  std::string content_hash;
  ContentType content_type = ContentType::kText;  // text, link or code
  DeviceSource device_source = DeviceSource::kDesktop;
  Target target = Target::kAll;
  std::optional<std::string> team_id;
};
Result<NewClip> new_clip(const Json& body);

struct PinRequest {
  bool pinned = false;
};
Result<PinRequest> pin_request(const Json& body);

struct ListQuery {
  std::int64_t limit = 0;
  std::int64_t cursor = 0;  // an offset; 0 for the first page
};
Result<ListQuery> list_request(const Json& query);

struct ChangesQuery {
  std::int64_t since = 0;
  std::int64_t limit = 0;
  int wait = 0;  // seconds to hold an empty answer back for news; 0 answers at once
};
Result<ChangesQuery> changes_request(const Json& query);

struct FileUrlQuery {
  storage::Disposition disposition = storage::Disposition::kAttachment;
};
Result<FileUrlQuery> file_url_request(const Json& query);

struct MigratedClip {
  std::string id;
  std::string content;
  std::string content_hash;
};
struct Migration {
  std::vector<MigratedClip> items;
};
Result<Migration> migration(const Json& body);

// Uploads

struct UploadRequest {
  std::optional<std::string> team_id;
  std::string name;
  std::uint64_t size = 0;
  std::string mime;
};
Result<UploadRequest> upload_request(const Json& body);

// Names one multipart upload.
struct UploadRef {
  std::string key;
  std::string upload_id;
};
Result<UploadRef> upload_abort(const Json& body);

struct PartUrlsRequest {
  UploadRef upload;
  std::uint64_t size = 0;
  std::vector<int> part_numbers;
};
Result<PartUrlsRequest> part_urls_request(const Json& body);

struct UploadCompletion {
  std::string key;
  std::optional<std::string> upload_id;  // none for a single PUT
  std::vector<storage::CompletedPart> parts;
  std::optional<std::string> team_id;
  std::string encrypted_meta;  // an envelope
  std::string name;
  std::string mime;
  DeviceSource device_source = DeviceSource::kDesktop;
  Target target = Target::kAll;
};
Result<UploadCompletion> upload_completion(const Json& body);

// The pairing relay

struct PairingStart {
  std::string public_key;
  std::string commit;
};
Result<PairingStart> pairing_start(const Json& body);

struct PairingClaim {
  std::string approver_public;
  std::string approver_nonce;
};
Result<PairingClaim> pairing_claim(const Json& body);

struct PairingReveal {
  std::string nonce;
};
Result<PairingReveal> pairing_reveal(const Json& body);

struct PairingApproval {
  std::string sealed;
};
Result<PairingApproval> pairing_approval(const Json& body);

// Team keys

// One member's sealed copy of one team key.
struct TeamShare {
  std::string user_id;
  std::string sealed;
  std::string key_id;
};
struct TeamKeyCreation {
  std::string key_id;
  std::optional<std::string> previous_key_id;  // none for a team's first key
  std::vector<TeamShare> shares;               // each of `key_id`
};
Result<TeamKeyCreation> team_key_creation(const Json& body);

struct TeamSharesAddition {
  std::vector<TeamShare> shares;
};
Result<TeamSharesAddition> team_shares_addition(const Json& body);

}  // namespace vemtra::service::validation
