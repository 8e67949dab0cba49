// The Client's build output, compiled into the program Brotli-compressed
// (RFC 7932) and served decompressed from the app scheme.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/status.h"

namespace vemtra {

struct EmbeddedAsset {
  std::string_view path;  // absolute: "/index.html", "/assets/index.js"
  std::string_view content_type;
  const std::uint8_t* data;  // Brotli stream
  std::size_t size;
  std::size_t original_size;
};

// The table generated at build time from the Client's build, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// The program icon drawn at build time: "/icon-<size>.png" for 16, 24, 32,
// 48, 64 and 256 pixels.
std::span<const EmbeddedAsset> embedded_icons();

// The entry that answers a request path: "" and "index.html" are the
// document; a path missing from the table is tried as "<path>.html", then
// "<path>/index.html", and is otherwise answered with the document. Returns
// nullptr only when the table has no document.
const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The asset's bytes, decompressed. Fails on a corrupt stream.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace vemtra
