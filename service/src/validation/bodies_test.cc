// The acceptance rules as tables: each row is a body and the message of its
// first violation ("" when the body is accepted).
#include "validation/bodies.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/text.h"

namespace vemtra::service::validation {
namespace {

// One table row. `what` names the row in failure output, `body` is the input, and `message` is the
// expected first-violation message, empty when the body must be accepted.
struct Case {
  const char* what;
  Json body;
  std::string message;
};

// Checks every row against `schema`, with acceptance compared as the empty string. A refused row
// must also carry status 400, so the right message with another status still fails.
void expect_cases(const Schema& schema, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto result = check(schema, c.body);
    EXPECT_EQ(result.ok() ? std::string() : result.error().message, c.message) << c.what;
    if (!result.ok()) {
      EXPECT_EQ(result.error().status, 400) << c.what;
    }
  }
}

// Returns a copy of `body` with one member set; passing kMissing removes the member instead, which
// is how rows test absent fields. Working on a copy keeps shared bases such as kSignUp unchanged
// for the next row.
Json with(Json body, const std::string& name, Json value) {
  if (value.is_discarded()) {
    body.erase(name);
  } else {
    body[name] = std::move(value);
  }
  return body;
}
// A discarded value is never a real member, so it can mark removal without clashing with null,
// which rows send as a value.
const Json kMissing = Json::value_t::discarded;

// Builds "<base64 of kem_bytes>.<base64 of dh_bytes>" from filler bytes 7 and 9.
// public_key_text(1216, 32) is the accepted shape, and rows drop one byte from either side to get
// a refusal.
std::string public_key_text(std::size_t kem_bytes, std::size_t dh_bytes) {
  return text::encode_base64(std::vector<std::uint8_t>(kem_bytes, 7)) + "." +
         text::encode_base64(std::vector<std::uint8_t>(dh_bytes, 9));
}

// The smallest accepted sign-up body; each row changes one member of a copy.
const Json kSignUp = {{"email", "a@b.co"}, {"password", "12345678"}, {"deviceType", "desktop"}};

// Rows follow the checking order: email form, its 254 cap, password, device type, label. Three
// hundred 'a' with no '@' reports the form message, not the length, while 250 'a' plus "@b.co" is
// 255 characters and reports the cap. Four emoji are 4 code points but 8 UTF-16 units, so
// accepting them shows the 8 minimum is not counted in code points. The label row is 102
// characters, or 100 after trimming, so trimming runs before the cap.
TEST(SignInBodies, FieldsInOrderEachWithItsFirstRule) {
  expect_cases(
      signup_body(),
      {
          {"valid", kSignUp, ""},
          {"email form", with(kSignUp, "email", "a@b"), kEnterValidEmail},
          {"trailing dot in local part", with(kSignUp, "email", "a.@b.co"), kEnterValidEmail},
          {"apostrophe at the end", with(kSignUp, "email", "a'@b.co"), kEnterValidEmail},
          {"apostrophe inside", with(kSignUp, "email", "o'neil@b.co"), ""},
          {"label starting with a hyphen", with(kSignUp, "email", "a@-b.co"), kEnterValidEmail},
          {"one-letter final label", with(kSignUp, "email", "a@b.c"), kEnterValidEmail},
          {"digits in the final label", with(kSignUp, "email", "a@b.c0m"), kEnterValidEmail},
          {"email form before its length", with(kSignUp, "email", std::string(300, 'a')),
           kEnterValidEmail},
          {"email length", with(kSignUp, "email", std::string(250, 'a') + "@b.co"),
           "String must contain at most 254 character(s)"},
          {"email checked before password", with(with(kSignUp, "email", "x"), "password", "1"),
           kEnterValidEmail},
          {"short password", with(kSignUp, "password", "1234567"), kPasswordTooShort},
          {"password is not trimmed", with(kSignUp, "password", "       1"), ""},
          {"long password", with(kSignUp, "password", std::string(201, 'p')),
           "String must contain at most 200 character(s)"},
          {"password counts UTF-16 units",
           with(kSignUp, "password", "\U0001F600\U0001F600\U0001F600\U0001F600"), ""},
          {"missing device type", with(kSignUp, "deviceType", kMissing), "Required"},
          {"device type of another type", with(kSignUp, "deviceType", 3),
           "Expected 'desktop' | 'mobile' | 'web', received number"},
          {"label length", with(kSignUp, "deviceLabel", std::string(101, 'l')),
           "String must contain at most 100 character(s)"},
          {"label trimmed before its length",
           with(kSignUp, "deviceLabel", " " + std::string(100, 'l') + " "), ""},
          {"not an object", Json::array(), "Expected object, received array"},
      });
  // Log-in takes the same fields but only needs a non-empty password, so "1", refused at sign-up,
  // is accepted here.
  expect_cases(login_body(),
               {
                   {"short password is fine at log-in", with(kSignUp, "password", "1"), ""},
                   {"empty password", with(kSignUp, "password", ""),
                    "String must contain at least 1 character(s)"},
                   {"password of another type", with(kSignUp, "password", 12345678),
                    "Expected string, received number"},
               });
}

// The sign-in rules the Client checks too: one table both read.
TEST(SignInBodies, SharedRulesTable) {
  // The test stops if the shared table cannot be opened, since every case would fail anyway.
  std::ifstream in(SIGN_IN_RULES);
  ASSERT_TRUE(in) << SIGN_IN_RULES;
  const Json rules = Json::parse(in);
  // Each case starts from `base`, overwrites the members in `set`, erases the names in `unset`,
  // and checks against sign-up or log-in by `mode`. A case without `set` or `unset` uses the base
  // as it is.
  for (const Json& c : rules.at("cases")) {
    Json body = rules.at("base");
    const Json set = c.value("set", Json::object());
    const Json unset = c.value("unset", Json::array());
    for (const auto& [name, value] : set.items()) body[name] = value;
    for (const Json& name : unset) body.erase(name.get<std::string>());
    const auto result = check(c.at("mode") == "signup" ? signup_body() : login_body(), body);
    EXPECT_EQ(result.ok() ? std::string() : result.error().message,
              c.at("message").get<std::string>())
        << c.at("mode") << ": " << c.at("what");
  }
}

TEST(SignInBodies, EmailIsTrimmedAndLowerCased) {
  // A leading no-break space and a trailing newline are trimmed along with the plain space, and
  // the whole address is lower-cased.
  auto body = check(signup_body(), with(kSignUp, "email", " \u00a0Mixed.Case@Example.COM\n"));
  ASSERT_TRUE(body.ok()) << body.error().message;
  EXPECT_EQ((*body)["email"], "mixed.case@example.com");
  // No label was sent, so normalising must not add a deviceLabel member.
  EXPECT_FALSE(body->contains("deviceLabel"));
}

// An accepted envelope: "e2.", a 32-character lower-case key id, ".", and a non-empty base64 body
// with padding only at its end.
const std::string kEnvelope = "e2." + std::string(32, 'a') + ".QUJD==";
const Json kClip = {{"content", kEnvelope},
                    {"encrypted", true},
                    {"contentHash", "h1:" + std::string(64, '0')},
                    {"deviceSource", "desktop"}};

// Every refused envelope shape, a false or missing `encrypted`, and a missing or 63-digit hash all
// give kUpdateClient, so outdated clients see one message. For content the length comes before the
// pattern: 600001 characters reports the 600000 cap.
TEST(ClipBodies, CreationRefusesAnythingButAnEnvelope) {
  expect_cases(
      create_clip_body(),
      {
          {"valid", kClip, ""},
          {"plain text", with(kClip, "content", "hello"), kUpdateClient},
          {"old e1 envelope", with(kClip, "content", "e1:abc"), kUpdateClient},
          {"upper-case key id", with(kClip, "content", "e2." + std::string(32, 'A') + ".QUJD"),
           kUpdateClient},
          {"empty body", with(kClip, "content", "e2." + std::string(32, 'a') + "."), kUpdateClient},
          {"inner padding", with(kClip, "content", "e2." + std::string(32, 'a') + ".QU=JD"),
           kUpdateClient},
          {"too long before the pattern", with(kClip, "content", std::string(600'001, 'x')),
           "String must contain at most 600000 character(s)"},
          {"encrypted false", with(kClip, "encrypted", false), kUpdateClient},
          {"encrypted missing", with(kClip, "encrypted", kMissing), kUpdateClient},
          {"hash missing", with(kClip, "contentHash", kMissing), kUpdateClient},
          {"hash of another form", with(kClip, "contentHash", "h1:" + std::string(63, '0')),
           kUpdateClient},
          {"kind of a file", with(kClip, "contentType", "file"),
           "Invalid enum value. Expected 'text' | 'link' | 'code', received 'file'"},
          {"device source web", with(kClip, "deviceSource", "web"),
           "Invalid enum value. Expected 'desktop' | 'mobile', received 'web'"},
          {"team id", with(kClip, "teamId", "7d0c2a4e-8f67-4a4c-9a52-8a1f0d6b2c11"), ""},
          {"bad team id", with(kClip, "teamId", "team-1"), "Invalid uuid"},
          {"null team id", with(kClip, "teamId", nullptr), "Expected string, received null"},
      });
  // A clip sent without contentType or target gains "text" and "all".
  auto body = check(create_clip_body(), kClip);
  ASSERT_TRUE(body.ok());
  EXPECT_EQ((*body)["contentType"], "text");
  EXPECT_EQ((*body)["target"], "all");
}

const Json kUpload = {{"name", "encrypted"}, {"size", 10}, {"mime", "application/octet-stream"}};

// Size runs from 1 to kMaxFileSize inclusive: 0 gives kFileEmpty and 10737418241 gives
// kFileTooBig. The name is trimmed before its 1-character minimum, so "  " counts as empty. A mime
// of the wrong type is replaced rather than refused.
TEST(ClipBodies, UploadRequestLimitsAndMimeFallback) {
  expect_cases(
      upload_request_body(),
      {
          {"valid", kUpload, ""},
          {"empty", with(kUpload, "size", 0), kFileEmpty},
          {"largest", with(kUpload, "size", 10'737'418'240ull), ""},
          {"too big", with(kUpload, "size", 10'737'418'241ull), kFileTooBig},
          {"fraction", with(kUpload, "size", 2.5), "Expected integer, received float"},
          {"size as text", with(kUpload, "size", "10"), "Expected number, received string"},
          {"blank name", with(kUpload, "name", "  "),
           "String must contain at least 1 character(s)"},
          {"long name", with(kUpload, "name", std::string(256, 'n')),
           "String must contain at most 255 character(s)"},
          {"bad mime is replaced, not refused", with(kUpload, "mime", 42), ""},
      });
  // A trimmed "type/subtype" is kept. A mime with parameters, one without a slash, or an absent
  // mime becomes "application/octet-stream".
  for (const auto& [mime, expected] : std::vector<std::pair<Json, std::string>>{
           {"image/png", "image/png"},
           {" text/plain ", "text/plain"},
           {"text/plain; charset=utf-8", "application/octet-stream"},
           {"noslash", "application/octet-stream"},
           {kMissing, "application/octet-stream"},
       }) {
    auto body = check(upload_request_body(), with(kUpload, "mime", mime));
    ASSERT_TRUE(body.ok());
    EXPECT_EQ((*body)["mime"], expected) << mime.dump();
  }
}

TEST(ClipBodies, PartsAbortAndCompletion) {
  // Part numbers: 1 to 100 of them per request, each between 1 and 10000.
  const Json parts = {{"key", "u/x"}, {"uploadId", "up"}, {"size", 5}, {"partNumbers", {1, 2}}};
  expect_cases(
      upload_parts_body(),
      {
          {"valid", parts, ""},
          {"no parts", with(parts, "partNumbers", Json::array()),
           "Array must contain at least 1 element(s)"},
          {"101 parts", with(parts, "partNumbers", Json(std::vector<int>(101, 1))),
           "Array must contain at most 100 element(s)"},
          {"part 0", with(parts, "partNumbers", {0}), "Number must be greater than or equal to 1"},
          {"part 10001", with(parts, "partNumbers", {10'001}),
           "Number must be less than or equal to 10000"},
          {"empty upload id", with(parts, "uploadId", ""),
           "String must contain at least 1 character(s)"},
          {"long key", with(parts, "key", std::string(201, 'k')),
           "String must contain at most 200 character(s)"},
      });
  // A single-part completion, with no uploadId or parts.
  const Json done = {{"key", "u/x"},
                     {"encryptedMeta", kEnvelope},
                     {"name", "encrypted"},
                     {"deviceSource", "desktop"}};
  // For encryptedMeta the pattern comes before the length, unlike clip content. Nine thousand 'x'
  // report kUpdateClient, while "e2." + 32 + "." + 7965 is 8001 characters, matches the pattern,
  // and reports the 8000 cap.
  expect_cases(
      upload_complete_body(),
      {
          {"single", done, ""},
          {"multipart",
           with(with(done, "uploadId", "up"), "parts", {{{"partNumber", 1}, {"etag", "\"e\""}}}),
           ""},
          {"plain metadata", with(done, "encryptedMeta", "{}"), kUpdateClient},
          {"pattern before length", with(done, "encryptedMeta", std::string(9000, 'x')),
           kUpdateClient},
          {"metadata too long",
           with(done, "encryptedMeta", "e2." + std::string(32, 'a') + "." + std::string(7965, 'A')),
           "String must contain at most 8000 character(s)"},
          {"empty etag", with(done, "parts", {{{"partNumber", 1}, {"etag", ""}}}),
           "String must contain at least 1 character(s)"},
      });
}

// Query numbers arrive as text and are read as numbers: "abc" is refused as a string, and "-1"
// falls below the minimum of 0.
TEST(Queries, NumbersArriveAsTextWithDefaults) {
  expect_cases(changes_query(),
               {
                   {"none", Json::object(), ""},
                   {"since", {{"since", "42"}}, ""},
                   {"word", {{"since", "abc"}}, "Expected number, received string"},
                   {"negative", {{"since", "-1"}}, "Number must be greater than or equal to 0"},
                   {"limit 201", {{"limit", "201"}}, "Number must be less than or equal to 200"},
               });
  // Defaults for an empty query: since 0 and limit 200 for changes, limit 50 for the list, and
  // disposition "attachment" for file URLs.
  auto changes = check(changes_query(), Json::object());
  EXPECT_EQ((*changes)["since"], 0);
  EXPECT_EQ((*changes)["limit"], 200);
  EXPECT_EQ((*check(list_query(), Json::object()))["limit"], 50);
  EXPECT_EQ((*check(file_url_query(), Json::object()))["disposition"], "attachment");
  expect_cases(file_url_query(),
               {{"inline", {{"disposition", "inline"}}, ""},
                {"other",
                 {{"disposition", "download"}},
                 "Invalid enum value. Expected 'inline' | 'attachment', received 'download'"}});
  // A cursor, when sent, must be above zero.
  expect_cases(list_query(), {{"cursor 0", {{"cursor", "0"}}, "Number must be greater than 0"}});
}

// A key id is exactly 32 lower-case characters. A public key is base64 of 1216 bytes, a dot, then
// base64 of 32 bytes; a byte short on either side, a missing dot, or a non-base64 character is
// refused. Text after a second dot is not read, but it counts toward the cap: 1624 + 1 + 44 + 1 +
// 400 = 2070 characters, over 2000.
TEST(EncryptionBodies, KeysNoncesBoxesAndShares) {
  const auto good_key = public_key_text(1216, 32);
  const Json key = {{"keyId", std::string(32, 'a')}, {"publicKey", good_key}};
  expect_cases(
      register_key_body(),
      {
          {"valid", key, ""},
          {"upper-case key id", with(key, "keyId", std::string(32, 'A')), kInvalidKeyId},
          {"short key id", with(key, "keyId", std::string(31, 'a')), kInvalidKeyId},
          {"dh part of 31 bytes", with(key, "publicKey", public_key_text(1216, 31)),
           kInvalidPublicKey},
          {"kem part of 1215 bytes", with(key, "publicKey", public_key_text(1215, 32)),
           kInvalidPublicKey},
          {"no dot",
           with(key, "publicKey", text::encode_base64(std::vector<std::uint8_t>(1216, 1))),
           kInvalidPublicKey},
          {"text after a second dot is ignored", with(key, "publicKey", good_key + ".extra"), ""},
          {"bad base64 character", with(key, "publicKey", "-" + good_key.substr(1)),
           kInvalidPublicKey},
          {"over 2000 characters", with(key, "publicKey", good_key + "." + std::string(400, 'x')),
           "String must contain at most 2000 character(s)"},
          {"replace of another type", with(key, "replace", "yes"),
           "Expected boolean, received string"},
      });
  // replace defaults to false when absent.
  EXPECT_EQ((*check(register_key_body(), key))["replace"], false);

  // 32 bytes encode to 44 characters ending in '='. The row that cuts this to 43 is refused, so
  // the padding is required.
  const std::string nonce = text::encode_base64(std::vector<std::uint8_t>(32, 1));
  expect_cases(claim_pairing_body(),
               {
                   {"valid", {{"approverPublic", nonce}, {"approverNonce", nonce}}, ""},
                   {"31 bytes",
                    {{"approverPublic", nonce},
                     {"approverNonce", text::encode_base64(std::vector<std::uint8_t>(31, 1))}},
                    kExpected32Bytes},
                   {"missing padding",
                    {{"approverPublic", nonce.substr(0, 43)}, {"approverNonce", nonce}},
                    kExpected32Bytes},
               });
  // Sealed boxes must start with "s1." and hold at most 4000 characters; 3 + 3998 = 4001 is one
  // over.
  expect_cases(
      approve_pairing_body(),
      {
          {"box", {{"sealed", "s1.abc"}}, ""},
          {"other prefix", {{"sealed", "s2.abc"}}, "Invalid input: must start with \"s1.\""},
          {"too long",
           {{"sealed", "s1." + std::string(3998, 'a')}},
           "String must contain at most 4000 character(s)"},
      });
  const Json share = {{"userId", "7d0c2a4e-8f67-4a4c-9a52-8a1f0d6b2c11"}, {"sealed", "s1.x"}};
  // previousKeyId must be present but may be null, as for a team's first key. A key needs 1 to 200
  // shares, and each share needs a userId.
  const Json team_key = {
      {"keyId", std::string(32, 'b')}, {"previousKeyId", nullptr}, {"shares", {share}}};
  expect_cases(
      create_team_key_body(),
      {
          {"first key", team_key, ""},
          {"previous key", with(team_key, "previousKeyId", std::string(32, 'c')), ""},
          {"previous key missing", with(team_key, "previousKeyId", kMissing), "Required"},
          {"no shares", with(team_key, "shares", Json::array()),
           "Array must contain at least 1 element(s)"},
          {"201 shares", with(team_key, "shares", Json(std::vector<Json>(201, share))),
           "Array must contain at most 200 element(s)"},
          {"share without user", with(team_key, "shares", {{{"sealed", "s1.x"}}}), "Required"},
      });
  // Added shares allow up to 500, and each one must carry its own keyId, which shares on a new key
  // do not.
  expect_cases(
      add_team_shares_body(),
      {
          {"501 shares",
           {{"shares", Json(std::vector<Json>(501, with(share, "keyId", std::string(32, 'b'))))}},
           "Array must contain at most 500 element(s)"},
          {"share without key id", {{"shares", {share}}}, "Required"},
      });
  // Migrated content must start with "e2.", and one request holds at most 100 items.
  const Json item = {{"id", "7d0c2a4e-8f67-4a4c-9a52-8a1f0d6b2c11"},
                     {"content", "e2.x"},
                     {"contentHash", "h1:" + std::string(64, 'f')}};
  expect_cases(migrate_body(), {
                                   {"valid", {{"items", {item}}}, ""},
                                   {"plain content",
                                    {{"items", {with(item, "content", "hello")}}},
                                    "Invalid input: must start with \"e2.\""},
                                   {"101 items",
                                    {{"items", Json(std::vector<Json>(101, item))}},
                                    "Array must contain at most 100 element(s)"},
                               });
}

TEST(AdminBodies, SettingsAndTeamNames) {
  // An announcement may be set to null to clear it, and its text is capped at 500 characters.
  expect_cases(settings_patch(),
               {
                   {"announcement", {{"announcement", {{"text", "hi"}, {"level", "info"}}}}, ""},
                   {"announcement cleared", {{"announcement", nullptr}}, ""},
                   {"long announcement",
                    {{"announcement", {{"text", std::string(501, 'a')}, {"level", "info"}}}},
                    "String must contain at most 500 character(s)"},
                   {"version too long",
                    {{"minDesktopVersion", std::string(21, '1')}},
                    "String must contain at most 20 character(s)"},
               });
  // A team name is trimmed before it is checked, so a blank name gives kTeamNameMissing; the cap
  // is 60 characters.
  expect_cases(team_name(),
               {{"blank", "   ", kTeamNameMissing},
                {"61", std::string(61, 'n'), "String must contain at most 60 character(s)"}});
}

}  // namespace
}  // namespace vemtra::service::validation
