// The typed requests: what the rules normalise and fill in reaches the
// model's structs, and a violation reaches the caller unchanged.
#include "validation/requests.h"

#include <gtest/gtest.h>

#include "validation/bodies.h"

namespace vemtra::service::validation {
namespace {

TEST(Requests, NormalisedValuesAndDefaultsReachTheStruct) {
  auto in = login_request(
      {{"email", "  Ann@Example.COM "}, {"password", "p"}, {"deviceType", "desktop"}});
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(in->email, "ann@example.com");
  EXPECT_EQ(in->device_label, "");  // no label given

  auto list = list_request({{"limit", "7"}});
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->limit, 7);
  EXPECT_EQ(list->cursor, 0);  // the first page

  auto changes = changes_request(Json::object());
  ASSERT_TRUE(changes.ok());
  EXPECT_EQ(changes->since, 0);
  EXPECT_EQ(changes->limit, 200);

  auto upload = upload_request({{"name", " a.txt "}, {"size", 3}, {"mime", "not a type"}});
  ASSERT_TRUE(upload.ok());
  EXPECT_EQ(upload->name, "a.txt");
  EXPECT_EQ(upload->mime, "application/octet-stream");
  EXPECT_FALSE(upload->team_id.has_value());
}

// A team's new key names its key once; each share is of that key. Added
// shares name their own keys.
TEST(Requests, TeamSharesCarryTheirKey) {
  const std::string k1(32, '1'), k2(32, '2');
  const std::string user = "0b7c6a1e-3c1d-4f2a-9a55-6f4a3b2c1d0e";
  auto created = team_key_creation({{"keyId", k1},
                                    {"previousKeyId", nullptr},
                                    {"shares", {{{"userId", user}, {"sealed", "s1.a"}}}}});
  ASSERT_TRUE(created.ok()) << created.error().message;
  EXPECT_FALSE(created->previous_key_id.has_value());
  ASSERT_EQ(created->shares.size(), 1u);
  EXPECT_EQ(created->shares[0].key_id, k1);

  auto added =
      team_shares_addition({{"shares", {{{"userId", user}, {"sealed", "s1.b"}, {"keyId", k2}}}}});
  ASSERT_TRUE(added.ok()) << added.error().message;
  EXPECT_EQ(added->shares[0].key_id, k2);
  EXPECT_EQ(added->shares[0].user_id, user);
}

TEST(Requests, ACompletionKeepsItsPartsInOrder) {
  auto done = upload_completion(
      {{"key", "u/x/1"},
       {"encryptedMeta", "e2." + std::string(32, 'a') + ".QQ=="},
       {"uploadId", "up"},
       {"parts", {{{"partNumber", 2}, {"etag", "b"}}, {{"partNumber", 1}, {"etag", "a"}}}},
       {"name", "f"},
       {"deviceSource", "desktop"}});
  ASSERT_TRUE(done.ok()) << done.error().message;
  ASSERT_EQ(done->parts.size(), 2u);
  EXPECT_EQ(done->parts[0].part_number, 2);
  EXPECT_EQ(done->parts[1].etag, "a");
  EXPECT_EQ(done->upload_id, "up");
  EXPECT_EQ(done->target, Target::kAll);
}

// Each closed set's word reaches the struct as its own value, and a value
// left out is the rule's default: a wrong row of a names table shows here.
TEST(Requests, ClosedSetsArriveAsTheirValues) {
  const Json clip = {{"content", "e2." + std::string(32, 'a') + ".QQ=="},
                     {"encrypted", true},
                     {"contentHash", "h1:" + std::string(64, '0')},
                     {"deviceSource", "mobile"}};
  auto plain = new_clip(clip);
  ASSERT_TRUE(plain.ok()) << plain.error().message;
  EXPECT_EQ(plain->content_type, ContentType::kText);
  EXPECT_EQ(plain->device_source, DeviceSource::kMobile);
  EXPECT_EQ(plain->target, Target::kAll);

  auto code = clip;
  code["contentType"] = "code";
  code["deviceSource"] = "desktop";
  code["target"] = "mobile";
  auto typed = new_clip(code);
  ASSERT_TRUE(typed.ok()) << typed.error().message;
  EXPECT_EQ(typed->content_type, ContentType::kCode);
  EXPECT_EQ(typed->device_source, DeviceSource::kDesktop);
  EXPECT_EQ(typed->target, Target::kMobile);

  EXPECT_EQ(file_url_request(Json::object())->disposition, storage::Disposition::kAttachment);
  EXPECT_EQ(file_url_request({{"disposition", "inline"}})->disposition,
            storage::Disposition::kInline);
}

TEST(Requests, AViolationIsTheRulesOwn400) {
  auto refused = signup_request({{"email", "a@b.co"}, {"password", "short"}, {"deviceType", "x"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().status, 400);
  EXPECT_EQ(refused.error().message, kPasswordTooShort);
}

}  // namespace
}  // namespace vemtra::service::validation
