// In-memory clipboard shared by the dummy source and writer within one
// process: what the writer puts there, the source sees as a change.
#include <mutex>

#include "platform/clipboard.h"

namespace vemtra::platform {

namespace {

struct MemoryClipboard {
  std::mutex mutex;
  std::uint32_t sequence = 1;       // guarded by mutex
  std::optional<std::string> text;  // guarded by mutex
};

MemoryClipboard& memory_clipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

void replace_content(std::optional<std::string> text) {
  MemoryClipboard& clipboard = memory_clipboard();
  std::lock_guard lock(clipboard.mutex);
  clipboard.text = std::move(text);
  if (++clipboard.sequence == 0) clipboard.sequence = 1;
}

class MemoryClipboardSource final : public ClipboardSource {
 public:
  std::uint32_t sequence_number() override {
    MemoryClipboard& clipboard = memory_clipboard();
    std::lock_guard lock(clipboard.mutex);
    return clipboard.sequence;
  }
  bool offers_excluded_content() override { return false; }
  std::optional<std::string> read_text() override {
    MemoryClipboard& clipboard = memory_clipboard();
    std::lock_guard lock(clipboard.mutex);
    return clipboard.text;
  }
};

class MemoryClipboardWriter final : public ClipboardWriter {
 public:
  Status write_text(const std::string& utf8) override {
    replace_content(utf8);
    return {};
  }
  Status write_image(std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> rgba) override {
    if (width == 0 || height == 0 || rgba.size() != std::uint64_t{width} * height * 4) {
      return Error{"the image data does not match its width and height"};
    }
    replace_content(std::nullopt);  // a picture holds no text
    return {};
  }
};

}  // namespace

std::unique_ptr<ClipboardSource> make_clipboard_source() {
  return std::make_unique<MemoryClipboardSource>();
}

std::unique_ptr<ClipboardWriter> make_clipboard_writer() {
  return std::make_unique<MemoryClipboardWriter>();
}

}  // namespace vemtra::platform
