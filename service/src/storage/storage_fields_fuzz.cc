// libFuzzer target for the parsers that read outside input: Range headers,
// storage keys, upload records, and the Content-Disposition built from a
// file name. Each check names the property a request must never break.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_fields.h"
#include "storage_key.h"
#include "upload_meta.h"

using namespace vemtra::service::storage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint64_t object_size = size == 0 ? 0 : data[0] * 1000ull;

  // A served range always lies inside the object.
  const auto range = parse_range(input, object_size);
  if (range.kind == RangeRequest::Kind::kPart &&
      (range.first > range.last || range.last >= object_size)) {
    std::abort();
  }

  // An accepted key has exactly two plain components.
  if (const auto key = parse_key(input)) {
    if (key->owner + "/" + key->object_id != input || key->owner.find('.') != std::string::npos)
      std::abort();
  }

  // A record that parses reads back the same.
  if (const auto meta = parse_upload_meta(std::string(input))) {
    if (format_upload_meta(*meta) != input) std::abort();
  }

  // No file name can end the header line or the quoted fallback early.
  const auto header = content_disposition("attachment", input);
  if (header.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
  const auto quoted = header.find("filename=\"");
  if (quoted != std::string::npos) {
    const auto close = header.find('"', quoted + 10);
    if (close == std::string::npos ||
        (header.size() > close + 1 && header.compare(close + 1, 12, "; filename*=") != 0)) {
      std::abort();
    }
  }
  return 0;
}
