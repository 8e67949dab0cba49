// Uploads, file links and the migration of clips stored before encryption,
// over HTTP against the real binary and its storage routes.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "harness.h"
#include "url_signer.h"

namespace vemtra::service::testing {
namespace {

// Part size passed to the service with `--part-size`, equal to 4 MiB (4 × 1024 × 1024). The tests
// use it to split bodies into parts and compute offsets.
constexpr std::uint64_t kPart = 4'194'304;

// Produces deterministic pseudo-random bytes, so an upload can be compared byte for byte with its
// download. A 32-bit linear congruential step runs once per byte, and the top 8 bits of the state
// become the byte. The seed is mixed into the starting state, so different seeds give different
// bodies.
std::string bytes_of(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// A request to a full URL (origin + path + query) of the storage routes.
httplib::Result fetch(const std::string& method, const std::string& url,
                      const std::string& body = {}, const httplib::Headers& headers = {}) {
  const auto path_start = url.find('/', url.find("://") + 3);
  httplib::Client client(url.substr(0, path_start));
  const auto path = url.substr(path_start);
  // Only PUT is told apart; every other method is sent as GET.
  if (method == "PUT") return client.Put(path, headers, body, "application/octet-stream");
  return client.Get(path, headers);
}

// The service runs with a 1 MiB single-upload limit, so the 1000-byte body is granted a single PUT
// and bodies of several MiB are granted multipart uploads.
class FilesApi : public ::testing::Test {
 protected:
  void SetUp() override {
    alice = sign_up(service, "alice@example.com");
    register_key(alice, key_id('a'), 'A');
  }

  // Called in `service`'s initializer, which works only because `dir` is declared, and so built,
  // before `service`.
  std::filesystem::path data() const { return dir.path() / "data"; }

  // Builds the body that finishes an upload. With `parts` left null it finishes a single upload;
  // otherwise it adds the grant's upload id and the list of part numbers and ETags.
  Json completion(const Json& grant, const Json& parts = nullptr) {
    Json body = {{"key", grant["key"]},
                 {"encryptedMeta", envelope(key_id('a'), "bWV0YQ==")},
                 {"name", "encrypted"},
                 {"mime", "application/octet-stream"},
                 {"deviceSource", "desktop"}};
    if (!parts.is_null()) {
      body["uploadId"] = grant["uploadId"];
      body["parts"] = parts;
    }
    return body;
  }

  // The body behind a file clip's attachment link.
  std::string download(Api& api, const std::string& clip_id, const httplib::Headers& headers = {}) {
    // Asks the API for the signed link, then fetches it straight from storage. If storage does not
    // answer, it returns an empty string, so the caller's comparison fails instead of reading an
    // empty result.
    const auto link = api.get("/api/clips/" + clip_id + "/file");
    EXPECT_EQ(link.status, 200) << link.raw;
    auto res = fetch("GET", link.body["url"], {}, headers);
    EXPECT_TRUE(res) << "no answer from storage";
    return res ? res->body : std::string();
  }

  TempDir dir;
  ServiceProcess service{data(), {"--single-max", "1048576", "--part-size", std::to_string(kPart)}};
  Api alice{service.origin()};
};

TEST_F(FilesApi, SingleUploadRoundTripsAndItsLinkCannotBeTamperedWith) {
  const auto body = bytes_of(1000, 1);
  const auto grant =
      alice.post("/api/clips/uploads", {{"name", "encrypted"}, {"size", body.size()}}).body;
  ASSERT_EQ(grant["mode"], "single") << grant.dump();
  httplib::Headers headers;
  // The PUT repeats every header the grant lists, taking the values as strings.
  for (const auto& [name, value] : grant["headers"].items())
    headers.emplace(name, value.get<std::string>());
  auto put = fetch("PUT", grant["url"], body, headers);
  ASSERT_TRUE(put);
  // Any 2xx status counts as stored.
  ASSERT_EQ(put->status / 100, 2) << put->body;

  auto done_body = completion(grant);
  // The mime value carries a parameter, so the clip below reports `application/octet-stream`
  // rather than the given value.
  done_body["mime"] = "text/plain; charset=utf-8";  // not a bare type: stored as octet-stream
  const auto done = alice.post("/api/clips/files", done_body);
  ASSERT_EQ(done.status, 201) << done.raw;
  const auto clip = done.body["clip"];
  EXPECT_EQ(clip["file"],
            (Json{{"name", "encrypted"}, {"size", 1000}, {"mime", "application/octet-stream"}}));
  EXPECT_EQ(clip["contentType"], "file");
  EXPECT_EQ(clip["encrypted"], true);
  EXPECT_EQ(clip["rev"], 1);
  const auto id = clip["id"].get<std::string>();
  EXPECT_EQ(download(alice, id), body);

  // The expiry is checked only by its shape: 20 characters ending in 'Z'.
  const auto link = alice.get("/api/clips/" + id + "/file?disposition=inline").body;
  const auto expires = link["expiresAt"].get<std::string>();
  EXPECT_EQ(expires.size(), 20u);
  EXPECT_EQ(expires.back(), 'Z');
  auto url = link["url"].get<std::string>();
  // The replacement is chosen so the last character always differs from the one it replaces.
  url.back() = url.back() == '0' ? '1' : '0';  // one character of the signature
  EXPECT_EQ(fetch("GET", url)->status, 403);

  // A link whose time has run out, signed with the service's own secret.
  auto signer = storage::UrlSigner::load_or_create(data() / "storage" / "signing.key");
  ASSERT_TRUE(signer);
  storage::SignedFields fields;
  fields.method = "GET";
  fields.key = grant["key"];
  fields.disposition = "attachment";
  fields.file_name = "encrypted";
  fields.content_type = "application/octet-stream";
  // `fields` is captured by reference, so each call overwrites `expires` before signing. The other
  // fields match an attachment download of this object.
  const auto signed_url = [&](std::int64_t until) {
    fields.expires = until;
    return service.origin() + "/storage/" + fields.key + "?" + signer.value().query(fields);
  };
  // A link signed here with an expiry 60 seconds ahead is accepted; the same link with an expiry
  // 60 seconds in the past is refused with 403.
  EXPECT_EQ(fetch("GET", signed_url(std::time(nullptr) + 60))->status,
            200);  // the same link, still valid
  EXPECT_EQ(fetch("GET", signed_url(std::time(nullptr) - 60))->status, 403);

  // Deleting the clip deletes the object.
  const auto old_url = alice.get("/api/clips/" + id + "/file").body["url"].get<std::string>();
  EXPECT_EQ(alice.del("/api/clips/" + id).status, 204);
  EXPECT_EQ(fetch("GET", old_url)->status, 404);
}

TEST_F(FilesApi, MultipartUploadRoundTripsWithPartsInFinishingOrder) {
  // The size is two full parts plus 12345 bytes, so the grant rounds up to 3 parts.
  const auto body = bytes_of(2 * kPart + 12345, 2);
  const auto grant =
      alice.post("/api/clips/uploads", {{"name", "encrypted"}, {"size", body.size()}}).body;
  ASSERT_EQ(grant["mode"], "multipart") << grant.dump();
  EXPECT_EQ(grant["partSize"], kPart);
  EXPECT_EQ(grant["partCount"], 3);
  const auto urls = alice
                        .post("/api/clips/uploads/parts", {{"key", grant["key"]},
                                                           {"uploadId", grant["uploadId"]},
                                                           {"size", body.size()},
                                                           {"partNumbers", {1, 2, 3}}})
                        .body["parts"];
  ASSERT_EQ(urls.size(), 3u);
  Json parts = Json::array();
  // Parts are sent in the order 3, 1, 2, yet completion must assemble them by part number.
  // `substr` clamps the last part to its 12345 bytes.
  for (const int index : {2, 0, 1}) {
    const int number = urls[index]["partNumber"];
    const auto offset = static_cast<std::size_t>(number - 1) * kPart;
    auto put = fetch("PUT", urls[index]["url"], body.substr(offset, kPart));
    ASSERT_TRUE(put);
    ASSERT_EQ(put->status / 100, 2) << put->body;
    const auto etag = put->get_header_value("ETag");
    EXPECT_FALSE(etag.empty());
    parts.push_back({{"partNumber", number}, {"etag", etag}});
  }
  const auto done = alice.post("/api/clips/files", completion(grant, parts));
  ASSERT_EQ(done.status, 201) << done.raw;
  const auto id = done.body["clip"]["id"].get<std::string>();
  EXPECT_EQ(done.body["clip"]["file"]["size"], body.size());
  EXPECT_EQ(download(alice, id), body);
  // The range, inclusive, spans bytes 4194300..4194309, crossing the boundary between part 1 and
  // part 2 at 4194304.
  EXPECT_EQ(download(alice, id, {{"Range", "bytes=4194300-4194309"}}), body.substr(4'194'300, 10));
}

// The largest accepted size is 10'737'418'240 bytes (10 × 1024³), and one byte more is refused. A
// name of only spaces fails the minimum-length check.
TEST_F(FilesApi, UploadsAreRefusedOutsideTheirLimitsAndToOtherAccounts) {
  const struct {
    Json body;
    const char* message;
  } cases[] = {
      {{{"name", "encrypted"}, {"size", 0}}, "That file is empty"},
      {{{"name", "encrypted"}, {"size", 10'737'418'241ull}}, "Files can be up to 10 GB"},
      {{{"name", "   "}, {"size", 5}}, "String must contain at least 1 character(s)"},
      {{{"name", "encrypted"}, {"size", 1.5}}, "Expected integer, received float"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(alice.post("/api/clips/uploads", c.body).error_message(), c.message) << c.body.dump();
  EXPECT_EQ(
      alice.post("/api/clips/uploads", {{"name", "encrypted"}, {"size", 10'737'418'240ull}}).status,
      200);

  // A multipart grant for 3 full parts, which bob may neither extend nor abort.
  const auto grant =
      alice.post("/api/clips/uploads", {{"name", "encrypted"}, {"size", 3 * kPart}}).body;
  auto bob = sign_up(service, "bob@example.com");
  register_key(bob, key_id('b'), 'B');
  EXPECT_EQ(bob.post("/api/clips/uploads/parts", {{"key", grant["key"]},
                                                  {"uploadId", grant["uploadId"]},
                                                  {"size", 3 * kPart},
                                                  {"partNumbers", {1}}})
                .status,
            404);
  EXPECT_EQ(
      bob.post("/api/clips/uploads/abort", {{"key", grant["key"]}, {"uploadId", grant["uploadId"]}})
          .status,
      404);
  EXPECT_EQ(alice
                .post("/api/clips/uploads/abort",
                      {{"key", grant["key"]}, {"uploadId", grant["uploadId"]}})
                .status,
            204);
  // Once the upload has been aborted, completing it with no parts must not succeed.
  EXPECT_NE(alice.post("/api/clips/files", completion(grant, Json::array())).status / 100, 2);
  EXPECT_EQ(alice
                .post("/api/clips/uploads/parts", {{"key", grant["key"]},
                                                   {"uploadId", grant["uploadId"]},
                                                   {"size", 3 * kPart},
                                                   {"partNumbers", Json::array()}})
                .error_message(),
            "Array must contain at least 1 element(s)");

  // The admin tool writes the setting into the data folder while the service runs, and the next
  // upload is refused with its code.
  ASSERT_EQ(run_admin(data(), {"settings", R"({"fileSharingEnabled":false})"}), 0);
  EXPECT_EQ(alice.post("/api/clips/uploads", {{"name", "encrypted"}, {"size", 5}}).error_code(),
            "file_sharing_disabled");
}

TEST_F(FilesApi, PlainClipsAreListedAndMigrated) {
  std::string text_id, file_id, team_id;
  // The admin tool writes the created clip's id into `text_id`, which the later checks match
  // against the listing.
  ASSERT_EQ(run_admin(data(),
                      {"seed-plain", "alice@example.com", "https://example.com", "--type", "link",
                       "--pinned"},
                      &text_id),
            0);
  // The body is larger than `--single-max`, and the download below must return it whole.
  const auto file_body = bytes_of(2 * kPart + 1, 3);  // above --single-max: stored in parts
  const auto file_path = dir.path() / "photo.png";
  std::ofstream(file_path, std::ios::binary) << file_body;
  ASSERT_EQ(
      run_admin(data(),
                {"seed-plain-file", "alice@example.com", file_path.string(), "--mime", "image/png"},
                &file_id),
      0);
  ASSERT_EQ(run_admin(data(), {"team-create", "Ops", "alice@example.com"}, &team_id), 0);
  ASSERT_EQ(run_admin(data(), {"seed-plain", "alice@example.com", "team note", "--team", team_id}),
            0);
  // Seeding for an account that does not exist makes the tool exit with a non-zero status.
  EXPECT_NE(run_admin(data(), {"seed-plain", "nobody@example.com", "x"}), 0);

  // Items are checked by position: the link first, then the file, then the team note.
  const auto plain = alice.get("/api/e2ee/plaintext").body["clips"];
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0]["id"], text_id);
  EXPECT_EQ(plain[0]["content"], "https://example.com");
  EXPECT_EQ(plain[0]["contentType"], "link");
  EXPECT_EQ(plain[0]["isPinned"], true);
  EXPECT_EQ(plain[0]["encrypted"], false);
  EXPECT_EQ(plain[1]["file"],
            (Json{{"name", "photo.png"}, {"size", file_body.size()}, {"mime", "image/png"}}));
  // The content type is derived from the mime, so an image/png file is listed as "image".
  EXPECT_EQ(plain[1]["contentType"], "image");
  EXPECT_EQ(plain[2]["teamId"], team_id);
  EXPECT_EQ(download(alice, file_id), file_body);

  // Migrated envelopes must be sealed with the account's registered key, as new clips are.
  ASSERT_EQ(
      alice.put("/api/e2ee/key", {{"keyId", key_id('a')}, {"publicKey", public_key('A')}}).status /
          100,
      2);
  // The current revision, so that the migration's change can be read alone.
  const auto before = alice.get("/api/clips/changes?since=0").body["rev"].get<int>();
  const auto migrated =
      alice.post("/api/e2ee/migrate", {{"items",
                                        {{{"id", text_id},
                                          {"content", envelope(key_id('a'), "bGluaw==")},
                                          {"contentHash", content_hash(7)}}}}});
  // After migration, the former link clip shows as encrypted "text" with the new envelope, and
  // only two plain clips remain.
  EXPECT_EQ(migrated.status, 204) << migrated.raw;
  const auto changes =
      alice.get("/api/clips/changes?since=" + std::to_string(before)).body["changes"];
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["id"], text_id);
  EXPECT_EQ(changes[0]["encrypted"], true);
  EXPECT_EQ(changes[0]["contentType"], "text");
  EXPECT_EQ(changes[0]["content"], envelope(key_id('a'), "bGluaw=="));
  EXPECT_EQ(alice.get("/api/e2ee/plaintext").body["clips"].size(), 2u);

  // Items of other accounts' clips change nothing and reveal nothing.
  auto bob = sign_up(service, "bob@example.com");
  // Bob's item names alice's clip, yet the answer is the same 204 as a real migration, and alice
  // still has two plain clips.
  EXPECT_EQ(bob.post("/api/e2ee/migrate",
                     {{"items",
                       {{{"id", file_id}, {"content", "e2.x"}, {"contentHash", content_hash(8)}}}}})
                .status,
            204);
  EXPECT_EQ(alice.get("/api/e2ee/plaintext").body["clips"].size(), 2u);
  // An empty item list is refused by validation before any clip is looked up.
  EXPECT_EQ(bob.post("/api/e2ee/migrate", {{"items", Json::array()}}).error_message(),
            "Array must contain at least 1 element(s)");
}

}  // namespace
}  // namespace vemtra::service::testing
