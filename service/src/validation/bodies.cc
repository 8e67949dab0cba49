/*
 * Defines the request body, query and settings schemas. Each one is built once, on first call,
 * into a function-local static and returned by reference. Helper builders in the anonymous
 * namespace hold shared rules such as email handling, id formats and enum word lists, so a rule
 * changed there changes every schema that uses it. settings() holds each setting's name, schema
 * and a third value. settings_patch builds from that table an object in which every setting is
 * optional, and it calls settings() first, so the table always exists before the patch schema.
 */
#include "validation/bodies.h"

#include "base/text.h"
#include "storage/disposition.h"
#include "validation/clip_kinds.h"

namespace vemtra::service::validation {
namespace {

using Fields = std::vector<std::pair<std::string, Schema>>;

bool is_key_id(std::string_view s) { return text::is_lower_hex(s, 32); }
bool is_commit(std::string_view s) { return text::is_lower_hex(s, 64); }
// A path of the service's own site: "/..." but never "//host" (another site).
bool is_site_path(std::string_view s) {
  // Example: "/" and "/clips" pass, while "//other.host", "clips" and the empty string fail.
  return s.size() >= 1 && s[0] == '/' && (s.size() == 1 || s[1] != '/');
}

// One of `values`, by its word in `names`.
template <typename Enum, std::size_t N>
Schema one_of(const Names<Enum, N>& names, std::initializer_list<Enum> values) {
  // Each listed enum value becomes its word through name_of, in the order given, so only a subset
  // of the enum is accepted.
  std::vector<std::string> words;
  for (const auto value : values) words.emplace_back(name_of(names, value));
  return Schema::one_of(std::move(words));
}

// Any value of `names`.
template <typename Enum, std::size_t N>
Schema one_of(const Names<Enum, N>& names) {
  std::vector<std::string> words;
  // Walks the whole Names table, so a word added to the table is accepted here too.
  for (const auto& [value, word] : names) words.emplace_back(word);
  return Schema::one_of(std::move(words));
}

Schema device_type() { return Schema::one_of({"desktop", "mobile", "web"}); }
Schema device_source() { return one_of(kDeviceSourceNames); }
Schema target() {
  // All target words, with the word of Target::kAll given to otherwise.
  return std::move(one_of(kTargetNames).otherwise(std::string(name(Target::kAll))));
}
Schema optional_uuid() { return std::move(Schema::string().uuid().optional()); }
Schema uuid() { return std::move(Schema::string().uuid()); }
Schema key_id() { return std::move(Schema::string().must(is_key_id, kInvalidKeyId)); }
Schema public_key() {
  return std::move(Schema::string().max(2000).must(text::is_device_public_key, kInvalidPublicKey));
}
Schema bytes32() { return std::move(Schema::string().must(text::is_base64_32, kExpected32Bytes)); }
Schema sealed_box() { return std::move(Schema::string().starts_with("s1.").max(4000)); }
Schema upload_key() { return std::move(Schema::string().max(200)); }
Schema upload_id() { return std::move(Schema::string().min(1).max(1000)); }
Schema file_name() { return std::move(Schema::string().trim().min(1).max(255)); }
Schema mime() {
  return std::move(
      Schema::string().trim().max(255).must(text::is_mime).fallback("application/octet-stream"));
}
Schema email() {
  // trim and lower come before must in the chain, ahead of the is_email check and the
  // 254-character bound.
  return std::move(Schema::string().trim().lower().must(text::is_email, kEnterValidEmail).max(254));
}
Schema device_label() { return std::move(Schema::string().trim().max(100).optional()); }
Schema query_int(double low, double high, double otherwise) {
  // Shared by list_query and changes_query for whole-number query values read from text, bounded
  // by low and high, with the third argument given to otherwise.
  return std::move(Schema::number().from_text().integer().min(low).max(high).otherwise(otherwise));
}

}  // namespace

// Signup requires a password of 8 to 200 characters, with kPasswordTooShort as the message;
// login_body accepts 1 to 200.
const Schema& signup_body() {
  static const Schema s = Schema::object(Fields{
      {"email", email()},
      {"password", std::move(Schema::string().min(8, kPasswordTooShort).max(200))},
      {"deviceType", device_type()},
      {"deviceLabel", device_label()},
  });
  return s;
}

const Schema& login_body() {
  static const Schema s = Schema::object(Fields{
      {"email", email()},
      {"password", std::move(Schema::string().min(1).max(200))},
      {"deviceType", device_type()},
      {"deviceLabel", device_label()},
  });
  return s;
}

const Schema& web_link_body() {
  // next must be a path on this site of at most 500 characters, so a value like "//host/x" is
  // refused.
  static const Schema s =
      Schema::object(Fields{{"next", std::move(Schema::string().max(500).must(is_site_path))}});
  return s;
}

const Schema& create_clip_body() {
  // content, encrypted and contentHash all name kUpdateClient. contentType accepts only the text,
  // link and code words, with the text word given to otherwise.
  static const Schema s = Schema::object(Fields{
      {"content",
       std::move(Schema::string().max(kMaxEnvelope).must(text::is_e2_envelope, kUpdateClient))},
      {"encrypted", std::move(Schema::literal_true().always_says(kUpdateClient))},
      {"contentHash",
       std::move(Schema::string().must(text::is_h1_hash).always_says(kUpdateClient))},
      {"contentType", std::move(one_of(kContentTypeNames,
                                       {ContentType::kText, ContentType::kLink, ContentType::kCode})
                                    .otherwise(std::string(name(ContentType::kText))))},
      {"deviceSource", device_source()},
      {"target", target()},
      {"teamId", optional_uuid()},
  });
  return s;
}

const Schema& pin_body() {
  static const Schema s = Schema::object(Fields{{"isPinned", Schema::boolean()}});
  return s;
}

const Schema& upload_request_body() {
  // size must be a whole number from 1 to kMaxFileSize, with kFileEmpty and kFileTooBig as the
  // messages at each bound.
  static const Schema s = Schema::object(Fields{
      {"teamId", optional_uuid()},
      {"name", file_name()},
      {"size",
       std::move(Schema::number().integer().min(1, kFileEmpty).max(kMaxFileSize, kFileTooBig))},
      {"mime", mime()},
  });
  return s;
}

const Schema& upload_parts_body() {
  // One request may name 1 to 100 part numbers, each between 1 and 10,000.
  static const Schema s = Schema::object(Fields{
      {"key", upload_key()},
      {"uploadId", upload_id()},
      {"size", std::move(Schema::number().integer().min(1))},
      {"partNumbers",
       std::move(Schema::array(std::move(Schema::number().integer().min(1).max(10'000)))
                     .min(1)
                     .max(100))},
  });
  return s;
}

const Schema& upload_abort_body() {
  static const Schema s = Schema::object(Fields{{"key", upload_key()}, {"uploadId", upload_id()}});
  return s;
}

const Schema& upload_complete_body() {
  // uploadId and parts are optional here, unlike upload_parts_body and upload_abort_body, where
  // uploadId is required. Each part pairs a partNumber with a non-empty etag.
  static const Schema s = Schema::object(Fields{
      {"key", upload_key()},
      {"teamId", optional_uuid()},
      {"encryptedMeta",
       std::move(Schema::string().must(text::is_e2_envelope, kUpdateClient).max(kMaxFileMeta))},
      {"uploadId", std::move(upload_id().optional())},
      {"parts",
       std::move(Schema::array(
                     Schema::object(Fields{
                         {"partNumber", std::move(Schema::number().integer().min(1).max(10'000))},
                         {"etag", std::move(Schema::string().min(1).max(200))},
                     }))
                     .max(10'000)
                     .optional())},
      {"name", file_name()},
      {"mime", mime()},
      {"deviceSource", device_source()},
      {"target", target()},
  });
  return s;
}

const Schema& file_url_query() {
  // Accepts any word of storage::kDispositionNames, with the attachment word given to otherwise.
  static const Schema s = Schema::object(
      Fields{{"disposition",
              std::move(one_of(storage::kDispositionNames)
                            .otherwise(std::string(name_of(storage::kDispositionNames,
                                                           storage::Disposition::kAttachment))))}});
  return s;
}

const Schema& list_query() {
  // list_query gives 50 to otherwise for limit and changes_query gives 200; cursor must be a
  // positive integer read from text.
  static const Schema s = Schema::object(Fields{
      {"limit", query_int(1, 200, 50)},
      {"cursor", std::move(Schema::number().from_text().integer().positive().optional())},
  });
  return s;
}

const Schema& changes_query() {
  // since must be a non-negative integer, with 0 given to otherwise; wait is bounded by
  // kMaxChangesWaitSeconds.
  static const Schema s = Schema::object(Fields{
      {"since", std::move(Schema::number().from_text().integer().min(0).otherwise(0))},
      {"limit", query_int(1, 200, 200)},
      {"wait", query_int(0, kMaxChangesWaitSeconds, 0)},
  });
  return s;
}

const Schema& register_key_body() {
  static const Schema s = Schema::object(Fields{
      {"keyId", key_id()},
      {"publicKey", public_key()},
      {"replace", std::move(Schema::boolean().otherwise(false))},
  });
  return s;
}

const Schema& start_pairing_body() {
  static const Schema s = Schema::object(
      Fields{{"publicKey", public_key()}, {"commit", std::move(Schema::string().must(is_commit))}});
  return s;
}

const Schema& claim_pairing_body() {
  static const Schema s =
      Schema::object(Fields{{"approverPublic", bytes32()}, {"approverNonce", bytes32()}});
  return s;
}

const Schema& reveal_pairing_body() {
  static const Schema s = Schema::object(Fields{{"nonce", bytes32()}});
  return s;
}

const Schema& approve_pairing_body() {
  static const Schema s = Schema::object(Fields{{"sealed", sealed_box()}});
  return s;
}

const Schema& create_team_key_body() {
  // previousKeyId follows the key id rule but may be null; shares must hold 1 to 200 objects of
  // userId and sealed box.
  static const Schema s = Schema::object(Fields{
      {"keyId", key_id()},
      {"previousKeyId", std::move(key_id().nullable())},
      {"shares",
       std::move(Schema::array(Schema::object(Fields{{"userId", uuid()}, {"sealed", sealed_box()}}))
                     .min(1)
                     .max(200))},
  });
  return s;
}

const Schema& add_team_shares_body() {
  // Unlike create_team_key_body, each share here names its own keyId, and up to 500 shares are
  // accepted.
  static const Schema s = Schema::object(Fields{
      {"shares", std::move(Schema::array(Schema::object(Fields{{"userId", uuid()},
                                                               {"sealed", sealed_box()},
                                                               {"keyId", key_id()}}))
                               .min(1)
                               .max(500))},
  });
  return s;
}

const Schema& migrate_body() {
  // Migrated content only has to start with "e2.", where create_clip_body applies is_e2_envelope;
  // contentHash drops the kUpdateClient message.
  static const Schema s = Schema::object(Fields{
      {"items",
       std::move(
           Schema::array(
               Schema::object(Fields{
                   {"id", uuid()},
                   {"content", std::move(Schema::string().starts_with("e2.").max(kMaxEnvelope))},
                   {"contentHash", std::move(Schema::string().must(text::is_h1_hash))},
               }))
               .min(1)
               .max(100))},
  });
  return s;
}

const std::vector<Setting>& settings() {
  // Built once by an immediately called lambda. Each entry gives a name, a schema and a third
  // value, which is nullptr, false or true here.
  static const std::vector<Setting> table = [] {
    std::vector<Setting> t;
    t.push_back({"announcement",
                 std::move(Schema::object(Fields{
                                              {"text", std::move(Schema::string().max(500))},
                                              {"level", Schema::one_of({"info", "warning"})},
                                          })
                               .nullable()),
                 nullptr});
    t.push_back({"maintenance", Schema::boolean(), false});
    t.push_back({"signupsEnabled", Schema::boolean(), true});
    t.push_back({"fileSharingEnabled", Schema::boolean(), true});
    t.push_back({"minDesktopVersion", std::move(Schema::string().max(20).nullable()), nullptr});
    t.push_back({"minMobileVersion", std::move(Schema::string().max(20).nullable()), nullptr});
    return t;
  }();
  return table;
}

const Schema& settings_patch() {
  static const Schema s = [] {
    Fields fields;
    for (const auto& setting : settings()) {
      // optional() is called on a local copy, not on the entry held in settings().
      auto schema = setting.schema;
      // Patch fields follow the order of the settings table.
      fields.emplace_back(setting.name, std::move(schema.optional()));
    }
    return Schema::object(std::move(fields));
  }();
  return s;
}

const Schema& team_name() {
  // Unlike the other functions here, this returns a schema for a single string rather than for an
  // object.
  static const Schema s = std::move(Schema::string().trim().min(1, kTeamNameMissing).max(60));
  return s;
}

}  // namespace vemtra::service::validation
