// Build-time tool: packs PNG pictures into one Windows .ico file (each entry
// stored as PNG, which Windows reads since Vista), for the program's icon
// resource. Usage: vemtra_pack_icon OUT.ico PICTURE.png...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The width from a PNG's IHDR chunk; 0 when the bytes are not a PNG.
std::uint32_t png_width(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(png.data());
  return (std::uint32_t{b[16]} << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vemtra_pack_icon OUT.ico PICTURE.png...\n");
    return 2;
  }
  std::vector<std::string> pictures;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    pictures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::uint32_t width = png_width(pictures.back());
    if (width == 0 || width > 256) {
      std::fprintf(stderr, "vemtra_pack_icon: %s is not a PNG of at most 256 pixels\n", argv[i]);
      return 1;
    }
  }
  constexpr std::uint32_t kHeaderBytes = 6;
  constexpr std::uint32_t kEntryBytes = 16;
  std::string ico;
  put16(ico, 0);  // reserved
  put16(ico, 1);  // an icon, not a cursor
  put16(ico, static_cast<std::uint16_t>(pictures.size()));
  std::uint32_t offset = kHeaderBytes + kEntryBytes * static_cast<std::uint32_t>(pictures.size());
  for (const std::string& png : pictures) {
    const std::uint32_t width = png_width(png);
    ico += static_cast<char>(width == 256 ? 0 : width);  // 0 means 256
    ico += static_cast<char>(width == 256 ? 0 : width);
    ico += '\0';     // no palette
    ico += '\0';     // reserved
    put16(ico, 1);   // colour planes
    put16(ico, 32);  // bits per pixel
    put32(ico, static_cast<std::uint32_t>(png.size()));
    put32(ico, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const std::string& png : pictures) ico += png;
  std::ofstream out(argv[1], std::ios::binary);
  out << ico;
  return out ? 0 : 1;
}
