/*
 * Tests path resolution against a small hand-built table whose entries hold no real data. Also
 * checks that the real embedded document decompresses, that a damaged copy fails, and that the
 * icon table holds every size.
 */
#include "config/assets.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemtra {
namespace {

// One byte so each entry has a non-null data pointer. With sizes of 0, nothing is ever read from
// it.
const std::uint8_t kNoData[] = {0};

// Sorted by path, as the generator writes it.
const EmbeddedAsset kTable[] = {
    {"/about.html", "text/html", kNoData, 0, 0},
    {"/assets/index.js", "text/javascript", kNoData, 0, 0},
    {"/docs/index.html", "text/html", kNoData, 0, 0},
    {"/index.html", "text/html", kNoData, 0, 0},
};

// "/assets" falls back to the document: neither "/assets.html" nor "/assets/index.html" is in the
// table, and "/assets/index.js" does not count as a match.
TEST(Assets, PathFallbacks) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"", "/index.html"},            // the empty path is the document
      {"index.html", "/index.html"},  // the window URL
      {"/assets/index.js", "/assets/index.js"},
      {"assets/index.js", "/assets/index.js"},
      {"/about", "/about.html"},      // "<path>.html"
      {"/docs", "/docs/index.html"},  // "<path>/index.html"
      {"/docs/", "/docs/index.html"},
      {"/", "/index.html"},
      {"/missing.js", "/index.html"},  // anything else: the document
      {"/assets", "/index.html"},
  };
  // ASSERT rather than EXPECT, so a null result stops the test before hit->path is read.
  for (const Case& c : cases) {
    const EmbeddedAsset* hit = resolve_asset(kTable, c.path);
    ASSERT_NE(hit, nullptr) << c.path;
    EXPECT_EQ(hit->path, c.expected) << c.path;
  }
}

TEST(Assets, NoDocumentResolvesToNothing) {
  // The first two entries leave out "/index.html", so the final fallback finds nothing.
  EXPECT_EQ(resolve_asset(std::span(kTable, 2), "/x"), nullptr);
}

TEST(Assets, EmbeddedClientDecompressesAndACorruptStreamFails) {
  const EmbeddedAsset* doc = resolve_asset(embedded_assets(), "");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->content_type, "text/html; charset=utf-8");
  Result<std::string> html = decompress_asset(*doc);
  ASSERT_TRUE(html.ok()) << html.error().message;
  EXPECT_NE(html->find("<div id=\"app\">"), std::string::npos);

  std::vector<std::uint8_t> broken(doc->data, doc->data + doc->size);
  // Flips every bit of the middle byte of a copy, so the embedded bytes themselves stay intact.
  broken[broken.size() / 2] ^= 0xff;
  EmbeddedAsset corrupt = *doc;
  corrupt.data = broken.data();
  EXPECT_FALSE(decompress_asset(corrupt).ok());
}

TEST(Assets, IconsAreDrawnAtEverySize) {
  std::vector<std::string> paths;
  for (const EmbeddedAsset& icon : embedded_icons()) paths.emplace_back(icon.path);
  // The expected list is in string order of path, so "/icon-256.png" comes before "/icon-32.png".
  EXPECT_EQ(paths, (std::vector<std::string>{"/icon-16.png", "/icon-24.png", "/icon-256.png",
                                             "/icon-32.png", "/icon-48.png", "/icon-64.png"}));
}

}  // namespace
}  // namespace vemtra
