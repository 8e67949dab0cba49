// The store's rules without HTTP: grants, part URLs, completion and removal,
// with bodies written through the same sink and placement the PUT route uses.
#include "object_store.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <fstream>

#include "body_sink.h"
#include "test_support.h"
#include "test_url.h"

namespace vemtra::service::storage {
namespace {

class ObjectStoreTest : public ::testing::Test {
 protected:
  ObjectStoreTest() {
    // The store under test grants one PUT for up to 6 MiB (single_max) and cuts anything larger
    // into 4 MiB parts, so 9 MiB becomes parts of 4, 4 and 1 MiB. The empty clock means the system
    // clock. The trailing slash on the public URL is kept on purpose: the grant test expects no
    // doubled slash before "storage".
    config_ = {dir_.path(), "http://127.0.0.1:1/", 6 * kMiB, 4 * kMiB, {}};
    open_store();
  }

  void open_store() {
    // Reopening the same root, as ExpiryIsWrittenInUtc does after changing the clock, reads back
    // the signing.key made by the first open.
    auto opened = ObjectStore::open(config_);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    store_ = std::move(opened).value();
  }

  // What the PUT route does with a verified URL: answers the ETag or error.
  Result<std::string> put(const std::string& url, const std::string& body) {
    // present parses the URL into its signed fields. A URL that cannot be parsed is answered with
    // 403 here, the status a signature failure would get from the route.
    const auto presented = present("PUT", url);
    if (!presented) return ApiError{403, "unreadable url", ""};
    const auto& fields = presented->fields;
    return store_
        ->receive({fields.key, fields.upload_id, fields.part, fields.length},
                  [&body](int fd, std::uint64_t want, int& file_error) {
                    const auto n = std::min<std::uint64_t>(want, body.size());
                    const int err =
                        write_all(fd, {reinterpret_cast<const std::uint8_t*>(body.data()), n});
                    if (err != 0) file_error = err;
                    return n;
                  })
        .etag;
  }

  // If the store answered a SingleGrant instead, std::get throws, which also fails the test.
  MultipartGrant multipart(std::uint64_t size) {
    auto grant = store_->request_upload("alice", size);
    EXPECT_TRUE(grant.ok());
    return std::get<MultipartGrant>(grant.value());
  }

  // Puts every part of `body` and answers their completion list.
  std::vector<CompletedPart> put_parts(const MultipartGrant& g, const std::string& body) {
    // Part numbers run from 1 to part_count. Each part is cut from `body` at (number - 1) *
    // part_size, and substr clips the last part to the rest of the body. The ETag is wrapped in
    // double quotes, as a client would send it, and completion accepts it in that form.
    std::vector<int> numbers(g.part_count);
    for (int i = 0; i < static_cast<int>(g.part_count); ++i) numbers[i] = i + 1;
    auto urls = store_->part_urls(g.key, g.upload_id, body.size(), numbers);
    EXPECT_TRUE(urls.ok());
    std::vector<CompletedPart> done;
    for (const auto& u : urls.value()) {
      const auto start = (u.part_number - 1) * g.part_size;
      auto etag = put(u.url, body.substr(start, g.part_size));
      EXPECT_TRUE(etag.ok()) << etag.error().message;
      done.push_back({u.part_number, "\"" + etag.value() + "\""});
    }
    return done;
  }

  std::string read_object(const std::string& key) {
    auto object = store_->open_object(key);
    if (!object) return {};
    // An unknown key reads as an empty string, so a comparison against the expected body fails
    // instead of crashing.
    std::string bytes(object->size, '\0');
    pread_full(object->file.get(), bytes.data(), bytes.size(), 0);
    return bytes;
  }

  TestDir dir_;
  StorageConfig config_;
  std::unique_ptr<ObjectStore> store_;
};

TEST_F(ObjectStoreTest, GrantShapeFollowsTheSingleLimit) {
  struct Case {
    std::uint64_t size;
    bool single;
    std::uint64_t parts;
  };
  // The single limit is inclusive, and part counts round up over 4 MiB parts. 6 MiB + 1 needs 2
  // parts, 8 MiB fits exactly in 2, and 8 MiB + 1 needs 3.
  const Case cases[] = {{1, true, 0},
                        {6 * kMiB, true, 0},
                        {6 * kMiB + 1, false, 2},
                        {8 * kMiB, false, 2},
                        {8 * kMiB + 1, false, 3}};
  for (const auto& c : cases) {
    auto grant = store_->request_upload("alice", c.size);
    ASSERT_TRUE(grant.ok()) << c.size;
    if (c.single) {
      const auto& single = std::get<SingleGrant>(grant.value());
      EXPECT_TRUE(key_belongs_to(single.key, "alice"));
      // rfind(prefix, 0) == 0 checks that the URL starts with the public origin, then "storage/",
      // then the key, then the query.
      EXPECT_EQ(single.url.rfind("http://127.0.0.1:1/storage/" + single.key + "?", 0), 0u)
          << single.url;
      EXPECT_EQ(single.headers.at("Content-Type"), "application/octet-stream");
    } else {
      const auto& multi = std::get<MultipartGrant>(grant.value());
      EXPECT_EQ(multi.part_size, 4 * kMiB);
      EXPECT_EQ(multi.part_count, c.parts) << c.size;
      EXPECT_TRUE(is_valid_id(multi.upload_id));
    }
  }
}

TEST_F(ObjectStoreTest, GrantRefusesEmptyBodiesAndBadOwners) {
  EXPECT_EQ(store_->request_upload("alice", 0).error().status, 400);
  // "../alice" has characters an owner may not contain, and an empty owner is refused just the
  // same.
  EXPECT_EQ(store_->request_upload("../alice", 10).error().status, 400);
  EXPECT_EQ(store_->request_upload("", 10).error().status, 400);
}

TEST(ObjectStoreOpen, RefusesPartSizesThatSplitEncryptedChunks) {
  TestDir dir;
  // A zero part size is refused, and so are sizes that are not whole multiples of kPartSizeUnit:
  // 5,000,000 and unit + 1. The refused opens share one folder. The valid one points at a "fresh"
  // subfolder that does not exist yet, to show that open creates it together with signing.key.
  for (std::uint64_t part : {std::uint64_t{0}, std::uint64_t{5'000'000}, kPartSizeUnit + 1}) {
    auto store = ObjectStore::open({dir.path(), "http://127.0.0.1:1", 64 * kMiB, part, {}});
    EXPECT_FALSE(store.ok()) << part;
  }
  auto store = ObjectStore::open(
      {dir.path() / "fresh", "http://127.0.0.1:1", 64 * kMiB, 2 * kPartSizeUnit, {}});
  ASSERT_TRUE(store.ok()) << store.error().message;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "fresh" / "signing.key"));
}

TEST_F(ObjectStoreTest, SingleUploadBecomesTheObject) {
  const auto body = pattern_bytes(1000, 1);
  auto grant = store_->request_upload("alice", body.size());
  const auto& single = std::get<SingleGrant>(grant.value());
  // The upload was granted but no body was PUT, so completion answers 400, not 404.
  EXPECT_EQ(store_->complete(single.key, std::nullopt, {}).error().status,
            400);  // nothing sent yet
  ASSERT_TRUE(put(single.url, body).ok());
  auto size = store_->complete(single.key, std::nullopt, {});
  ASSERT_TRUE(size.ok()) << size.error().message;
  EXPECT_EQ(size.value(), body.size());
  EXPECT_EQ(read_object(single.key), body);
  // The upload is used up: its URL no longer writes, completing again finds nothing.
  EXPECT_EQ(put(single.url, body).error().status, 404);
  EXPECT_EQ(store_->complete(single.key, std::nullopt, {}).error().status, 404);
}

// A client that gave up leaves its parts behind; a day later they go, and
// an upload still in use stays.
TEST_F(ObjectStoreTest, UploadsIdleForADayAreSwept) {
  // 9 MiB gives three parts. Both uploads receive every part, so they differ only in the times set
  // on the idle one's folder.
  const auto body = pattern_bytes(static_cast<std::size_t>(9 * kMiB), 4);
  const auto idle = multipart(body.size());
  const auto active = multipart(body.size());
  const auto idle_parts = put_parts(idle, body);
  const auto active_parts = put_parts(active, body);
  const auto idle_dir = dir_.path() / "uploads" / "alice" / parse_key(idle.key)->object_id;
  const timeval a_day_and_an_hour_ago[2] = {{std::time(nullptr) - std::time_t{25} * 3600, 0},
                                            {std::time(nullptr) - std::time_t{25} * 3600, 0}};
  // Only the folder's own access and modification times are set 25 hours back, past
  // kStaleUploadAge. The part files inside keep their fresh times, yet the sweep is still expected
  // to remove the folder.
  ASSERT_EQ(::utimes(idle_dir.c_str(), a_day_and_an_hour_ago), 0);

  EXPECT_EQ(store_->sweep_stale_uploads(kStaleUploadAge), 1u);
  EXPECT_FALSE(std::filesystem::exists(idle_dir));
  // Once swept, the idle upload's complete list finds no upload and answers 404.
  EXPECT_EQ(store_->complete(idle.key, idle.upload_id, idle_parts).error().status, 404);
  EXPECT_TRUE(store_->complete(active.key, active.upload_id, active_parts).ok());
  EXPECT_EQ(read_object(active.key), body);
}

// (A body longer than signed never reaches the store: the route refuses
// its Content-Length first.)
TEST_F(ObjectStoreTest, ShortBodiesLeaveNothingBehind) {
  auto grant = store_->request_upload("alice", 100);
  const auto& single = std::get<SingleGrant>(grant.value());
  // Signed for 100 bytes, sent 99: the PUT is refused with 400, and the partly written incoming
  // file must not become the body. Completion then sees no body and answers 400.
  EXPECT_EQ(put(single.url, std::string(99, 'x')).error().status, 400);
  EXPECT_EQ(store_->complete(single.key, std::nullopt, {}).error().status, 400);
  const auto dir = dir_.path() / "uploads" / "alice" / parse_key(single.key)->object_id;
  // A count of 1 shows that the incoming temporary file was deleted.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1)
      << "only upload.meta remains";
}

TEST_F(ObjectStoreTest, MultipartJoinsPartsInNumberOrder) {
  // 10 MiB + 123 bytes gives three parts of 4 MiB, 4 MiB and 2 MiB + 123.
  const auto body = pattern_bytes(10 * kMiB + 123, 2);
  const auto g = multipart(body.size());
  auto parts = put_parts(g, body);
  // The reversed list puts part 3 first. The object must still be assembled as part 1, then 2,
  // then 3, and the upload folder must be gone afterwards.
  std::reverse(parts.begin(), parts.end());  // completion lists parts in finishing order
  auto size = store_->complete(g.key, g.upload_id, parts);
  ASSERT_TRUE(size.ok()) << size.error().message;
  EXPECT_EQ(size.value(), body.size());
  EXPECT_EQ(read_object(g.key), body);
  EXPECT_FALSE(
      std::filesystem::exists(dir_.path() / "uploads" / "alice" / parse_key(g.key)->object_id));
}

TEST_F(ObjectStoreTest, CompletionRefusesBadPartLists) {
  const auto body = pattern_bytes(9 * kMiB, 3);
  const auto g = multipart(body.size());
  const auto good = put_parts(g, body);
  struct Case {
    const char* fault;
    std::vector<CompletedPart> parts;
    const char* message;
  };
  auto wrong_etag = good;
  // Part 2 gets a well-formed digest that is not its own.
  wrong_etag[1].etag = "\"00000000000000000000000000000000\"";
  auto junk_etag = good;
  // A path-like ETag must be refused with the same message as a wrong one, rather than being
  // joined into a part file name.
  junk_etag[1].etag = "../../objects/x";
  auto duplicate = good;
  // The duplicate list has four entries, with part 1 listed twice.
  duplicate.push_back(good[0]);
  auto extra = good;
  extra.push_back({4, good[0].etag});
  const Case cases[] = {
      {"missing part", {good[0], good[2]}, "Part 2 is missing"},
      {"wrong etag", wrong_etag, "ETag of part 2 does not match"},
      {"etag that is not a digest", junk_etag, "ETag of part 2 does not match"},
      {"part listed twice", duplicate, "Part 1 is listed twice"},
      {"part beyond the count", extra, "Part 4 is not part of this upload"},
  };
  for (const auto& c : cases) {
    const auto result = store_->complete(g.key, g.upload_id, c.parts);
    // Messages are compared exactly, because callers show them as they are.
    ASSERT_FALSE(result.ok()) << c.fault;
    EXPECT_EQ(result.error().status, 400) << c.fault;
    EXPECT_EQ(result.error().message, c.message) << c.fault;
  }
  // An upload id that is not the granted one answers 404. Leaving the id out for a multipart
  // upload answers 400.
  EXPECT_EQ(store_->complete(g.key, "ffffffffffffffffffffffffffffffff", good).error().status, 404);
  EXPECT_EQ(store_->complete(g.key, std::nullopt, good).error().status, 400);
  // None of the refusals used the parts up.
  EXPECT_TRUE(store_->complete(g.key, g.upload_id, good).ok());
}

TEST_F(ObjectStoreTest, CompletionChecksTheTotalOnDisk) {
  const auto body = pattern_bytes(9 * kMiB, 4);
  const auto g = multipart(body.size());
  auto parts = put_parts(g, body);
  // A part file cut short on disk (a full disk, a crash) must not become a
  // shorter object: its name still carries the ETag, so only the size tells.
  const auto dir = dir_.path() / "uploads" / "alice" / parse_key(g.key)->object_id;
  // The ETag sits between the quotes, 32 characters long, and the part file is named "p3-<etag>".
  // Cutting that file to 10 bytes makes the parts add up to 4 + 4 MiB + 10 bytes instead of 9 MiB.
  const auto etag = parts[2].etag.substr(1, 32);
  std::filesystem::resize_file(dir / ("p3-" + etag), 10);
  const auto result = store_->complete(g.key, g.upload_id, parts);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Parts add up to " + std::to_string(8 * kMiB + 10) +
                                        " bytes, not " + std::to_string(9 * kMiB));
}

TEST_F(ObjectStoreTest, PartUrlsAreCheckedAgainstTheGrant) {
  const auto g = multipart(9 * kMiB);
  // The URLs come back in the order the part numbers were asked for. Part 3 of a 9 MiB upload is
  // signed for the remaining 1 MiB.
  auto urls = store_->part_urls(g.key, g.upload_id, 9 * kMiB, {3, 1});
  ASSERT_TRUE(urls.ok());
  ASSERT_EQ(urls->size(), 2u);
  EXPECT_EQ(urls.value()[0].part_number, 3);
  EXPECT_EQ(present("PUT", urls.value()[0].url)->fields.length, kMiB) << "last part holds the rest";
  // Each case is checked against the grant. A size other than the granted one gives 400, a part
  // beyond 3 gives 400, and part 0 gives 400. An unknown upload id gives 404, and so does a
  // malformed key.
  EXPECT_EQ(store_->part_urls(g.key, g.upload_id, 9 * kMiB + 1, {1}).error().status, 400);
  EXPECT_EQ(store_->part_urls(g.key, g.upload_id, 9 * kMiB, {4}).error().status, 400);
  EXPECT_EQ(store_->part_urls(g.key, g.upload_id, 9 * kMiB, {0}).error().status, 400);
  EXPECT_EQ(
      store_->part_urls(g.key, "ffffffffffffffffffffffffffffffff", 9 * kMiB, {1}).error().status,
      404);
  EXPECT_EQ(store_->part_urls("alice/../x", g.upload_id, 9 * kMiB, {1}).error().status, 404);
}

TEST_F(ObjectStoreTest, AbortDropsPartsAndFurtherPuts) {
  const auto body = pattern_bytes(9 * kMiB, 5);
  const auto g = multipart(body.size());
  auto parts = put_parts(g, body);
  // An abort with an id that is not the upload's own leaves the folder in place.
  store_->abort(g.key, "ffffffffffffffffffffffffffffffff");  // someone else's id: ignored
  EXPECT_TRUE(
      std::filesystem::exists(dir_.path() / "uploads" / "alice" / parse_key(g.key)->object_id));
  // This URL is signed before the abort. Its signature stays valid, but the PUT at 593 finds no
  // upload and answers 404.
  auto urls = store_->part_urls(g.key, g.upload_id, body.size(), {1});
  store_->abort(g.key, g.upload_id);
  EXPECT_FALSE(
      std::filesystem::exists(dir_.path() / "uploads" / "alice" / parse_key(g.key)->object_id));
  EXPECT_EQ(put(urls.value()[0].url, body.substr(0, g.part_size)).error().status, 404);
  EXPECT_EQ(store_->complete(g.key, g.upload_id, parts).error().status, 404);
}

TEST_F(ObjectStoreTest, FileUrlNeedsAnObjectAndSignsItsDisposition) {
  auto grant = store_->request_upload("alice", 3);
  const auto& single = std::get<SingleGrant>(grant.value());
  // The upload was granted but never completed, so there is no object yet and file_url answers
  // 404.
  EXPECT_EQ(
      store_->file_url(single.key, Disposition::kInline, "a.txt", "text/plain").error().status,
      404);
  ASSERT_TRUE(put(single.url, "abc").ok());
  ASSERT_TRUE(store_->complete(single.key, std::nullopt, {}).ok());

  // "text/html;x" is not a plain "type/subtype", so the signed URL falls back to
  // application/octet-stream.
  auto link = store_->file_url(single.key, Disposition::kInline, "a.txt", "text/html;x");
  ASSERT_TRUE(link.ok());
  const auto presented = present("GET", link->url);
  ASSERT_TRUE(presented.has_value());
  EXPECT_EQ(presented->fields.disposition, "inline");
  EXPECT_EQ(presented->fields.content_type, "application/octet-stream")
      << "unsafe types are not signed";
  EXPECT_EQ(presented->fields.expires - store_->now(), kGetUrlLifetime.count());
  // "YYYY-MM-DDTHH:MM:SSZ" is 20 characters long.
  EXPECT_EQ(link->expires_at.size(), 20u);
  EXPECT_EQ(link->expires_at.back(), 'Z');

  // After remove, file_url answers 404 again.
  store_->remove(single.key);
  EXPECT_EQ(
      store_->file_url(single.key, Disposition::kInline, "a.txt", "text/plain").error().status,
      404);
}

TEST_F(ObjectStoreTest, ExpiryIsWrittenInUtc) {
  // The clock is frozen at one instant, so the expected expires_at is exactly that instant plus
  // kGetUrlLifetime (900 s), written in UTC. An empty file name and an empty content type are
  // accepted.
  config_.clock = [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600));
  };
  open_store();
  auto grant = store_->request_upload("alice", 1);
  const auto& single = std::get<SingleGrant>(grant.value());
  ASSERT_TRUE(put(single.url, "x").ok());
  ASSERT_TRUE(store_->complete(single.key, std::nullopt, {}).ok());
  EXPECT_EQ(store_->file_url(single.key, Disposition::kAttachment, "", "")->expires_at,
            "2026-01-01T00:15:00Z");
}

}  // namespace
}  // namespace vemtra::service::storage
