/*
 * Turns request bodies and queries into typed request structs. Each public function passes the raw
 * JSON and one schema from bodies.h to read(). read() runs check(), returns a refusal unchanged as
 * the Result's error, and hands an accepted value to a reader that copies its members into the
 * struct. The readers see only the normalised value, with defaults filled, text trimmed and types
 * settled, so they read with at() and get() and do not test first.
 */
#include "validation/requests.h"

#include "validation/bodies.h"

namespace vemtra::service::validation {
namespace {

// Readers of a value check() has normalised: every required member is
// there with its type, so these cannot fail.
std::string text(const Json& value, const char* name) { return value.at(name).get<std::string>(); }

// An absent member and an explicit null both give nullopt, so an optional member such as teamId
// reads the same whether it was left out or sent as null.
std::optional<std::string> maybe_text(const Json& value, const char* name) {
  const auto it = value.find(name);
  if (it == value.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

// The value a checked member names by its word in `names`.
template <typename Enum, std::size_t N>
Enum word(const Json& value, const char* name, const Names<Enum, N>& names) {
  // Maps the checked word back to its enum through the same Names table that lists the allowed
  // words.
  return *value_named(names, value.at(name).get<std::string>());
}

template <typename T>
T number(const Json& value, const char* name) {
  return value.at(name).get<T>();
}

// Checks `value` against `schema` and reads the normalised value with `make`.
template <typename Make>
auto read(const Schema& schema, const Json& value, Make make) -> Result<decltype(make(value))> {
  // make receives the normalised value, not the raw body. Defaults such as target "all" or mime
  // "application/octet-stream" therefore come from check() and not from the reader.
  auto checked = check(schema, value);
  if (!checked) return checked.error();
  return make(*checked);
}

Credentials credentials(const Json& v) {
  // A sign-in without deviceLabel gets an empty label.
  return {text(v, "email"), text(v, "password"), text(v, "deviceType"),
          maybe_text(v, "deviceLabel").value_or("")};
}

UploadRef upload_ref(const Json& v) { return {text(v, "key"), text(v, "uploadId")}; }

// When key_id is given, as for a new team key, every share takes that id. Without it, as for added
// shares, each share must carry its own keyId member.
std::vector<TeamShare> shares(const Json& v, const std::optional<std::string>& key_id) {
  std::vector<TeamShare> all;
  for (const auto& share : v.at("shares")) {
    all.push_back(
        {text(share, "userId"), text(share, "sealed"), key_id ? *key_id : text(share, "keyId")});
  }
  return all;
}

}  // namespace

Result<Credentials> signup_request(const Json& body) {
  return read(signup_body(), body, credentials);
}

Result<Credentials> login_request(const Json& body) {
  return read(login_body(), body, credentials);
}

Result<WebLinkRequest> web_link_request(const Json& body) {
  return read(web_link_body(), body, [](const Json& v) { return WebLinkRequest{text(v, "next")}; });
}

Result<KeyRegistration> key_registration(const Json& body) {
  return read(register_key_body(), body, [](const Json& v) {
    return KeyRegistration{text(v, "keyId"), text(v, "publicKey"), v.at("replace").get<bool>()};
  });
}

Result<NewClip> new_clip(const Json& body) {
  return read(create_clip_body(), body, [](const Json& v) {
    return NewClip{text(v, "content"),
                   text(v, "contentHash"),
                   word(v, "contentType", kContentTypeNames),
                   word(v, "deviceSource", kDeviceSourceNames),
                   word(v, "target", kTargetNames),
                   maybe_text(v, "teamId")};
  });
}

Result<PinRequest> pin_request(const Json& body) {
  return read(pin_body(), body,
              [](const Json& v) { return PinRequest{v.at("isPinned").get<bool>()}; });
}

Result<ListQuery> list_request(const Json& query) {
  return read(list_query(), query, [](const Json& v) {
    // cursor is optional, and an absent cursor reads as 0.
    return ListQuery{number<std::int64_t>(v, "limit"), v.value("cursor", std::int64_t{0})};
  });
}

Result<ChangesQuery> changes_request(const Json& query) {
  return read(changes_query(), query, [](const Json& v) {
    return ChangesQuery{number<std::int64_t>(v, "since"), number<std::int64_t>(v, "limit"),
                        number<int>(v, "wait")};
  });
}

Result<FileUrlQuery> file_url_request(const Json& query) {
  return read(file_url_query(), query, [](const Json& v) {
    // The disposition words come from storage's table, not from the clip tables.
    return FileUrlQuery{word(v, "disposition", storage::kDispositionNames)};
  });
}

Result<Migration> migration(const Json& body) {
  return read(migrate_body(), body, [](const Json& v) {
    Migration m;
    for (const auto& item : v.at("items"))
      m.items.push_back({text(item, "id"), text(item, "content"), text(item, "contentHash")});
    return m;
  });
}

Result<UploadRequest> upload_request(const Json& body) {
  return read(upload_request_body(), body, [](const Json& v) {
    return UploadRequest{maybe_text(v, "teamId"), text(v, "name"), number<std::uint64_t>(v, "size"),
                         text(v, "mime")};
  });
}

Result<UploadRef> upload_abort(const Json& body) {
  return read(upload_abort_body(), body, upload_ref);
}

Result<PartUrlsRequest> part_urls_request(const Json& body) {
  return read(upload_parts_body(), body, [](const Json& v) {
    return PartUrlsRequest{upload_ref(v), number<std::uint64_t>(v, "size"),
                           v.at("partNumbers").get<std::vector<int>>()};
  });
}

Result<UploadCompletion> upload_completion(const Json& body) {
  return read(upload_complete_body(), body, [](const Json& v) {
    UploadCompletion done{text(v, "key"),
                          maybe_text(v, "uploadId"),
                          {},
                          maybe_text(v, "teamId"),
                          text(v, "encryptedMeta"),
                          text(v, "name"),
                          text(v, "mime"),
                          word(v, "deviceSource", kDeviceSourceNames),
                          word(v, "target", kTargetNames)};
    // A single-part upload has no parts member, and its parts list stays empty.
    for (const auto& part : v.value("parts", Json::array()))
      done.parts.push_back({number<int>(part, "partNumber"), text(part, "etag")});
    return done;
  });
}

Result<PairingStart> pairing_start(const Json& body) {
  return read(start_pairing_body(), body, [](const Json& v) {
    return PairingStart{text(v, "publicKey"), text(v, "commit")};
  });
}

Result<PairingClaim> pairing_claim(const Json& body) {
  return read(claim_pairing_body(), body, [](const Json& v) {
    return PairingClaim{text(v, "approverPublic"), text(v, "approverNonce")};
  });
}

Result<PairingReveal> pairing_reveal(const Json& body) {
  return read(reveal_pairing_body(), body,
              [](const Json& v) { return PairingReveal{text(v, "nonce")}; });
}

Result<PairingApproval> pairing_approval(const Json& body) {
  return read(approve_pairing_body(), body,
              [](const Json& v) { return PairingApproval{text(v, "sealed")}; });
}

Result<TeamKeyCreation> team_key_creation(const Json& body) {
  return read(create_team_key_body(), body, [](const Json& v) {
    // The key id is read once and goes both into the struct and into every share it builds.
    const auto key_id = text(v, "keyId");
    return TeamKeyCreation{key_id, maybe_text(v, "previousKeyId"), shares(v, key_id)};
  });
}

Result<TeamSharesAddition> team_shares_addition(const Json& body) {
  return read(add_team_shares_body(), body,
              [](const Json& v) { return TeamSharesAddition{shares(v, std::nullopt)}; });
}

}  // namespace vemtra::service::validation
