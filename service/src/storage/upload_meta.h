// The record of a granted, unfinished upload, kept as a small text file in
// the upload's folder: which upload id it answers to, its size and how it is
// cut into parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vemtra::service::storage {

struct UploadMeta {
  std::string upload_id;
  std::uint64_t size = 0;
  // 0 for a single upload (one PUT of the whole body); else bytes per part.
  std::uint64_t part_size = 0;

  bool multipart() const { return part_size != 0; }
  // REQUIRES: multipart()
  std::uint64_t part_count() const { return (size + part_size - 1) / part_size; }
  // Bytes of part `part` (1-based; the last part holds the rest), or of the
  // whole body for part 0 of a single upload; 0 for a part that does not
  // exist.
  std::uint64_t part_length(int part) const;
};

std::string format_upload_meta(const UploadMeta& meta);

// nullopt for text that format_upload_meta did not write.
std::optional<UploadMeta> parse_upload_meta(const std::string& text);

}  // namespace vemtra::service::storage
