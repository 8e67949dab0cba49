/*
 * Tests UploadMeta's part arithmetic and the record's text round trip. Parts must sum to the size,
 * parts out of range give 0, and a single upload is part 0. Records that are cut short, padded,
 * carry a bad id or are empty must not parse.
 */
#include "upload_meta.h"

#include <gtest/gtest.h>

namespace vemtra::service::storage {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

TEST(UploadMeta, PartLengthsCoverTheSizeExactly) {
  // Size 11 × 4 MiB + 7 with 8 MiB parts: five full parts hold 10 × 4 MiB, and the sixth gets 4
  // MiB + 7.
  const UploadMeta meta{kId, 11 * 4'194'304 + 7, 8'388'608};
  ASSERT_EQ(meta.part_count(), 6u);
  std::uint64_t total = 0;
  for (int n = 1; n <= 6; ++n) total += meta.part_length(n);
  EXPECT_EQ(total, meta.size);
  EXPECT_EQ(meta.part_length(1), 8'388'608u);
  EXPECT_EQ(meta.part_length(6), 4'194'304u + 7);  // the rest, shorter than a part
  EXPECT_EQ(meta.part_length(0), 0u);
  EXPECT_EQ(meta.part_length(7), 0u);
  EXPECT_EQ(meta.part_length(-1), 0u);
}

// Size is an exact multiple of part_size, so the count rounds to 3, not 4.
TEST(UploadMeta, ExactMultipleHasNoEmptyTail) {
  const UploadMeta meta{kId, std::uint64_t{3} * 8'388'608, 8'388'608};
  EXPECT_EQ(meta.part_count(), 3u);
  EXPECT_EQ(meta.part_length(3), 8'388'608u);
}

TEST(UploadMeta, SingleUploadIsPartZero) {
  const UploadMeta meta{kId, 1234, 0};
  EXPECT_FALSE(meta.multipart());
  EXPECT_EQ(meta.part_length(0), 1234u);
  EXPECT_EQ(meta.part_length(1), 0u);
}

TEST(UploadMeta, RoundTripsAndRefusesDamage) {
  const UploadMeta meta{kId, 99, 4'194'304};
  const auto text = format_upload_meta(meta);
  const auto back = parse_upload_meta(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->upload_id, kId);
  EXPECT_EQ(back->size, 99u);
  EXPECT_EQ(back->part_size, 4'194'304u);

  EXPECT_FALSE(parse_upload_meta(text.substr(0, text.size() - 1)).has_value());  // cut short
  EXPECT_FALSE(parse_upload_meta(text + "x").has_value());                       // trailing junk
  auto bad_id = text;
  // Puts ".." into the id while the other lines stay intact, so only is_valid_id can reject the
  // record.
  bad_id.replace(bad_id.find(kId), 2, "..");
  EXPECT_FALSE(parse_upload_meta(bad_id).has_value());
  EXPECT_FALSE(parse_upload_meta(format_upload_meta({kId, 0, 0})).has_value());  // empty upload
}

}  // namespace
}  // namespace vemtra::service::storage
