// The Win32 clipboard: the watcher polls the sequence number, and the
// Client's writes go through a hidden window that owns what it puts there.
#include <windows.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clipboard.h"
#include "platform/clipboard_marks.h"
#include "platform/windows/message_window.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

// Another program may hold the clipboard open for a moment.
constexpr int kOpenAttempts = 5;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(10);

bool open_clipboard(HWND owner) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (OpenClipboard(owner)) return true;
    std::this_thread::sleep_for(kOpenRetryDelay);
  }
  return false;
}

class ClipboardOpen {
 public:
  explicit ClipboardOpen(HWND owner) : open_(open_clipboard(owner)) {}
  ~ClipboardOpen() {
    if (open_) CloseClipboard();
  }
  ClipboardOpen(const ClipboardOpen&) = delete;
  ClipboardOpen& operator=(const ClipboardOpen&) = delete;
  bool ok() const { return open_; }

 private:
  bool open_;
};

UINT registered_format(std::string_view name) {
  return RegisterClipboardFormatA(std::string(name).c_str());
}

// The image name of the process that made `window` ("KeePass.exe" becomes
// "KeePass"), or empty when it cannot be told.
std::string process_name_of(HWND window) {
  DWORD pid = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &pid) == 0 || pid == 0) return {};
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  wchar_t path[MAX_PATH * 2];
  DWORD length = sizeof path / sizeof path[0];
  const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &length);
  CloseHandle(process);
  if (!ok) return {};
  std::wstring name(path, length);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) {
    name.resize(name.size() - 4);
  }
  return windows::narrow(name);
}

// Offered beside every picture this program writes: see kOwnCopyType.
UINT own_copy_format() { return RegisterClipboardFormatW(windows::widen(kOwnCopyType).c_str()); }

class Win32ClipboardSource final : public ClipboardSource {
 public:
  std::uint32_t sequence_number() override { return GetClipboardSequenceNumber(); }

  bool offers_excluded_content() override {
    for (std::string_view name : kExcludingFormats) {
      if (IsClipboardFormatAvailable(registered_format(name))) return true;
    }
    for (std::string_view name : kZeroMeansExcludedFormats) {
      const UINT format = registered_format(name);
      if (!IsClipboardFormatAvailable(format)) continue;
      ClipboardOpen clipboard(nullptr);
      // A mark that cannot be read is taken at its word: excluded.
      if (!clipboard.ok()) return true;
      HANDLE data = GetClipboardData(format);
      if (data == nullptr || GlobalSize(data) < sizeof(DWORD)) return true;
      const auto* value = static_cast<const DWORD*>(GlobalLock(data));
      const bool excluded = value == nullptr || *value == 0;
      GlobalUnlock(data);
      if (excluded) return true;
    }
    return false;
  }

  bool knows_owners() const override { return true; }

  std::vector<std::string> owner_names() override {
    std::string name = process_name_of(GetClipboardOwner());
    if (name.empty()) return {};
    return {std::move(name)};
  }

  std::optional<std::string> read_text() override {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
    ClipboardOpen clipboard(nullptr);
    if (!clipboard.ok()) return std::nullopt;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return std::nullopt;
    const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
    if (units == nullptr) return std::nullopt;
    // The text ends at its first zero, or at the end of the block when a
    // program left the terminator out.
    const std::size_t capacity = GlobalSize(data) / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < capacity && units[length] != L'\0') ++length;
    std::string text = windows::narrow({units, length});
    GlobalUnlock(data);
    return text;
  }

  // The registered format "PNG", as screenshot tools and browsers offer it;
  // a bare bitmap (CF_DIB) is not converted.
  ClipboardPicture read_picture(std::size_t longest) override {
    if (IsClipboardFormatAvailable(own_copy_format())) {
      return {.kind = ClipboardPicture::Kind::kOwn, .png = {}, .size = 0};
    }
    const UINT png = RegisterClipboardFormatW(L"PNG");
    if (!IsClipboardFormatAvailable(png)) return {};
    ClipboardOpen clipboard(nullptr);
    if (!clipboard.ok()) return {};
    HANDLE data = GetClipboardData(png);
    if (data == nullptr) return {};
    const std::size_t size = GlobalSize(data);
    if (size > longest) return {.kind = ClipboardPicture::Kind::kTooLarge, .png = {}, .size = size};
    const auto* bytes = static_cast<const char*>(GlobalLock(data));
    if (bytes == nullptr) return {};
    std::string copy(bytes, size);
    GlobalUnlock(data);
    return {.kind = ClipboardPicture::Kind::kPng, .png = std::move(copy), .size = size};
  }
};

// Movable global memory holding `size` bytes copied from `bytes`, as
// SetClipboardData takes it.
HGLOBAL global_copy(const void* bytes, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  return memory;
}

class Win32ClipboardWriter final : public ClipboardWriter {
 public:
  explicit Win32ClipboardWriter(std::unique_ptr<windows::MessageWindow> owner)
      : owner_(std::move(owner)) {}

  Status write_text(const std::string& utf8) override {
    const std::wstring text = windows::widen(utf8);
    return put(
        {{CF_UNICODETEXT,
          {reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t)}}});
  }

  Status write_image(std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> rgba) override {
    if (rgba.size() != std::size_t{width} * height * 4) {
      return Error{"the picture's bytes do not match its width and height"};
    }
    // A top-down 32-bit DIB with an alpha channel; Windows wants BGRA.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(width);
    header.bV5Height = -static_cast<LONG>(height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5SizeImage = static_cast<DWORD>(rgba.size());
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    header.bV5CSType = LCS_sRGB;
    header.bV5Intent = LCS_GM_IMAGES;
    std::string dib(sizeof header + rgba.size(), '\0');
    std::memcpy(dib.data(), &header, sizeof header);
    auto* pixels = reinterpret_cast<std::uint8_t*>(dib.data() + sizeof header);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      pixels[i] = rgba[i + 2];
      pixels[i + 1] = rgba[i + 1];
      pixels[i + 2] = rgba[i];
      pixels[i + 3] = rgba[i + 3];
    }
    // The mark holds one byte: a block of none cannot be allocated.
    static constexpr char kMark[1] = {};
    return put({{CF_DIBV5, dib}, {own_copy_format(), std::string_view(kMark, 1)}});
  }

 private:
  struct Content {
    UINT format;
    std::string_view bytes;
  };

  // Replaces the clipboard's content with `contents`, one block per format.
  Status put(std::initializer_list<Content> contents) {
    ClipboardOpen clipboard(owner_->hwnd());
    if (!clipboard.ok()) return Error{windows::last_error_text()};
    if (!EmptyClipboard()) return Error{windows::last_error_text()};
    for (const Content& content : contents) {
      HGLOBAL memory = global_copy(content.bytes.data(), content.bytes.size());
      if (memory == nullptr) return Error{windows::last_error_text()};
      if (SetClipboardData(content.format, memory) == nullptr) {
        const DWORD code = GetLastError();
        GlobalFree(memory);
        return Error{windows::error_text(code)};
      }
    }
    return {};  // the clipboard owns the memory now
  }

  std::unique_ptr<windows::MessageWindow> owner_;
};

}  // namespace

std::unique_ptr<ClipboardSource> make_clipboard_source() {
  return std::make_unique<Win32ClipboardSource>();
}

std::unique_ptr<ClipboardWriter> make_clipboard_writer() {
  auto owner = windows::MessageWindow::create(L"vemtra-clipboard-owner", L"", nullptr);
  if (!owner) return nullptr;
  return std::make_unique<Win32ClipboardWriter>(std::move(*owner));
}

}  // namespace vemtra::platform
