/*
 * Resolves request paths to embedded assets by binary search over a table sorted by path, falling
 * back through page variants to the document. It also decompresses a found entry's Brotli stream
 * into a buffer of its declared size.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace vemtra {
namespace {

const EmbeddedAsset* find_exact(std::span<const EmbeddedAsset> table, std::string_view path) {
  // lower_bound needs the table sorted by path; in an unsorted table, entries that exist can be
  // missed.
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == table.end() || it->path != path) return nullptr;
  return &*it;
}

}  // namespace

const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  constexpr std::string_view kDocument = "/index.html";
  if (path.empty() || path == "index.html") return find_exact(table, kDocument);
  std::string absolute = path.front() == '/' ? std::string(path) : "/" + std::string(path);
  if (const EmbeddedAsset* hit = find_exact(table, absolute)) return hit;
  // The trailing slash is dropped so that "/docs/" can match "/docs.html" or "/docs/index.html".
  // The path "/" keeps its one character.
  if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  if (const EmbeddedAsset* hit = find_exact(table, absolute + ".html")) return hit;
  if (const EmbeddedAsset* hit = find_exact(table, absolute + "/index.html")) return hit;
  return find_exact(table, kDocument);
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  // The buffer is exactly original_size bytes, and that is the decoder's capacity. The size
  // comparison also rejects a stream that decodes to fewer bytes.
  std::string out(asset.original_size, '\0');
  std::size_t decoded_size = out.size();
  auto* dest = reinterpret_cast<std::uint8_t*>(out.data());
  if (BrotliDecoderDecompress(asset.size, asset.data, &decoded_size, dest) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded_size != asset.original_size) {
    return Error{"corrupt built-in asset " + std::string(asset.path)};
  }
  return out;
}

}  // namespace vemtra
