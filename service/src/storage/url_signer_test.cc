/*
 * Tests that UrlSigner accepts exactly what it signed until expiry, and rejects any changed field,
 * any altered signature and a signature made under another secret. Also checks that a query read
 * back through present verifies, and that read_presented_url refuses missing or negative
 * parameters. Finally checks that the secret file is created with mode 0600, reused on the next
 * load and reported as a 500 error when damaged.
 */
#include "url_signer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "test_support.h"
#include "test_url.h"

namespace vemtra::service::storage {
namespace {

const std::string kKey = "alice/0123456789abcdef0123456789abcdef";
const std::string kUpload = "fedcba9876543210fedcba9876543210";
// A fixed clock: every grant made here expires at kNow + 60.
constexpr std::int64_t kNow = 1'800'000'000;

// The secret is 32 copies of 's', so signatures are the same on every run.
UrlSigner test_signer() { return UrlSigner(std::string(UrlSigner::kSecretSize, 's')); }

SignedFields part_put() {
  return {.method = "PUT",
          .key = kKey,
          .upload_id = kUpload,
          .part = 3,
          .length = 8'388'608,
          .expires = kNow + 60};
}
SignedFields file_get() {
  return {.method = "GET",
          .key = kKey,
          .expires = kNow + 60,
          .disposition = "attachment",
          .file_name = "photo.png",
          .content_type = "image/png"};
}

TEST(UrlSigner, AcceptsWhatItSignedUntilExpiry) {
  const auto signer = test_signer();
  const auto sig = signer.sign(part_put());
  EXPECT_EQ(signer.verify(part_put(), sig, kNow), UrlCheck::kOk);
  EXPECT_EQ(signer.verify(part_put(), sig, kNow + 59), UrlCheck::kOk);
  // At kNow + 60, now equals expires, which verify counts as expired.
  EXPECT_EQ(signer.verify(part_put(), sig, kNow + 60), UrlCheck::kExpired);
}

TEST(UrlSigner, RefusesEveryChangedField) {
  const auto signer = test_signer();
  struct Case {
    const char* fault;
    SignedFields (*make)();
    void (*change)(SignedFields&);
  };
  // Each case signs a fresh grant, changes one thing in a copy and expects the original signature
  // to fail on the copy.
  const Case cases[] = {
      {"wrong method", part_put, [](SignedFields& f) { f.method = "GET"; }},
      {"other key", part_put,
       [](SignedFields& f) { f.key = "bob/0123456789abcdef0123456789abcdef"; }},
      {"other upload", part_put, [](SignedFields& f) { f.upload_id[0] = '0'; }},
      {"other part", part_put, [](SignedFields& f) { f.part = 4; }},
      {"longer body", part_put, [](SignedFields& f) { f.length += 1; }},
      {"later expiry", part_put, [](SignedFields& f) { f.expires += 3600; }},
      {"other disposition", file_get, [](SignedFields& f) { f.disposition = "inline"; }},
      {"other name", file_get, [](SignedFields& f) { f.file_name = "photo.exe"; }},
      {"other type", file_get, [](SignedFields& f) { f.content_type = "text/html"; }},
      // Length-prefixed fields: moving a character between neighbours differs.
      {"shifted boundary", file_get,
       [](SignedFields& f) {
         // Without length prefixes, "attachment" + "photo.png" and "attachmentp" + "hoto.png"
         // would join into the same text.
         f.disposition += "p";
         f.file_name.erase(0, 1);
       }},
  };
  for (const auto& c : cases) {
    const auto sig = signer.sign(c.make());
    auto changed = c.make();
    c.change(changed);
    EXPECT_EQ(signer.verify(changed, sig, kNow), UrlCheck::kBadSignature) << c.fault;
  }
}

TEST(UrlSigner, RefusesATamperedSignatureAndAnotherSecret) {
  const auto signer = test_signer();
  auto sig = signer.sign(file_get());
  const auto good = sig;
  // Flips one hex digit but keeps the length at 64, so the content comparison, not the length
  // check, must reject it.
  sig[10] = sig[10] == '0' ? '1' : '0';
  EXPECT_EQ(signer.verify(file_get(), sig, kNow), UrlCheck::kBadSignature);
  // A 63-character signature and an empty one both fail on length before any content comparison.
  EXPECT_EQ(signer.verify(file_get(), good.substr(0, 63), kNow), UrlCheck::kBadSignature);
  EXPECT_EQ(signer.verify(file_get(), "", kNow), UrlCheck::kBadSignature);
  const UrlSigner other(std::string(UrlSigner::kSecretSize, 't'));
  EXPECT_EQ(other.verify(file_get(), good, kNow), UrlCheck::kBadSignature);
}

// The query a URL carries must read back as the same grant.
TEST(UrlSigner, QueryReadsBackAsTheSignedGrant) {
  const auto signer = test_signer();
  for (const auto& fields : {part_put(), file_get()}) {
    auto weird = fields;
    // Query-significant characters ('&', '=', '%', '+', space) and non-ASCII bytes must survive
    // percent_encode and decode_query unchanged.
    if (weird.method == "GET") weird.file_name = "a&b=c%d +\xC3\xA9";
    const auto query = signer.query(weird);
    // present splits the URL the way the HTTP layer does and rebuilds the grant, taking the key
    // from the path.
    const auto presented = present(weird.method, "http://h/storage/" + weird.key + "?" + query);
    ASSERT_TRUE(presented.has_value()) << query;
    EXPECT_EQ(signer.verify(presented->fields, presented->signature, kNow), UrlCheck::kOk) << query;
  }
}

TEST(UrlSigner, PresentedUrlNeedsEveryParameter) {
  const std::map<std::string, std::string> full = {
      {"upload", kUpload}, {"part", "1"}, {"len", "10"}, {"exp", "5"}, {"sig", "ab"}};
  // Drops one parameter at a time; each of the five is required for PUT.
  for (const auto& [missing, unused] : full) {
    auto params = full;
    params.erase(missing);
    const auto presented = read_presented_url("PUT", kKey, [&](const char* name) {
      const auto it = params.find(name);
      return it == params.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_FALSE(presented.has_value()) << "without " << missing;
  }
  auto negative = full;
  negative["part"] = "-1";
  EXPECT_FALSE(read_presented_url("PUT", kKey, [&](const char* name) {
                 // at() would throw for a name missing from the map, but all five PUT names are
                 // present, so only the negative part can reject the URL.
                 return std::optional<std::string>(negative.at(name));
               }).has_value());
}

TEST(UrlSigner, SecretIsCreatedPrivateOnceAndReused) {
  TestDir dir;
  const auto file = dir.path() / "signing.key";
  auto first = UrlSigner::load_or_create(file);
  ASSERT_TRUE(first.ok()) << first.error().message;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the permission bits are compared; the file-type bits are masked off.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto second = UrlSigner::load_or_create(file);
  ASSERT_TRUE(second.ok());
  // Equal signatures show that the second call read the first call's secret instead of making a
  // new one.
  EXPECT_EQ(first->sign(file_get()), second->sign(file_get()));
}

TEST(UrlSigner, DamagedSecretIsAnErrorNotANewKey) {
  TestDir dir;
  const auto file = dir.path() / "signing.key";
  // Five bytes instead of 32: the file exists, so load_or_create reads it and fails instead of
  // replacing it.
  std::ofstream(file) << "short";
  const auto signer = UrlSigner::load_or_create(file);
  ASSERT_FALSE(signer.ok());
  EXPECT_EQ(signer.error().status, 500);
}

}  // namespace
}  // namespace vemtra::service::storage
