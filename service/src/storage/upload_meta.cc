/*
 * Writes and reads the upload record, which is a fixed header line followed by exactly three "name
 * value" lines in the order upload, size, part-size. format_upload_meta writes that layout, and
 * parse_upload_meta accepts only that layout. It rejects missing or reordered lines, trailing
 * bytes, an invalid id, non-decimal numbers and a zero size. part_length works out each part's
 * byte count from size and part_size.
 */
#include "upload_meta.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "storage_key.h"

namespace vemtra::service::storage {
namespace {

constexpr std::string_view kHeader = "vemtra-upload v1\n";

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, a sign and any trailing character, so "12x" and "" both fail.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value of the line "<name> <value>" that starts at `pos`, moving `pos`
// past it.
std::optional<std::string_view> take_line(std::string_view text, std::size_t& pos,
                                          std::string_view name) {
  const auto end = text.find('\n', pos);
  if (end == std::string_view::npos) return std::nullopt;
  const auto line = text.substr(pos, end - pos);
  pos = end + 1;
  // The name must be followed by a space and at least one value character, so "size" alone or
  // "sizes 1" fail; pos has already moved past the line.
  if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
      line[name.size()] != ' ') {
    return std::nullopt;
  }
  return line.substr(name.size() + 1);
}

}  // namespace

std::uint64_t UploadMeta::part_length(int part) const {
  if (!multipart()) return part == 0 ? size : 0;
  if (part < 1 || static_cast<std::uint64_t>(part) > part_count()) return 0;
  const auto start = static_cast<std::uint64_t>(part - 1) * part_size;
  // Example: size 100 with part_size 40 gives parts of 40, 40 and 20, the last starting at 80.
  return std::min(part_size, size - start);
}

std::string format_upload_meta(const UploadMeta& meta) {
  std::string out(kHeader);
  out += "upload " + meta.upload_id + "\n";
  out += "size " + std::to_string(meta.size) + "\n";
  out += "part-size " + std::to_string(meta.part_size) + "\n";
  return out;
}

std::optional<UploadMeta> parse_upload_meta(const std::string& text) {
  const std::string_view view(text);
  if (view.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  std::size_t pos = kHeader.size();
  const auto upload_id = take_line(view, pos, "upload");
  const auto size = take_line(view, pos, "size");
  const auto part_size = take_line(view, pos, "part-size");
  // pos must land exactly at the end of the text, so any extra line or byte after part-size fails.
  if (!upload_id || !size || !part_size || pos != view.size()) return std::nullopt;
  UploadMeta meta;
  meta.upload_id = std::string(*upload_id);
  const auto size_value = parse_u64(*size);
  const auto part_size_value = parse_u64(*part_size);
  if (!is_valid_id(meta.upload_id) || !size_value || !part_size_value || *size_value == 0) {
    return std::nullopt;
  }
  meta.size = *size_value;
  meta.part_size = *part_size_value;
  return meta;
}

}  // namespace vemtra::service::storage
