// The Client's clipboard writes through GTK, which keeps serving the
// content from the UI thread's main loop for as long as we own it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <limits>

#include "platform/clipboard.h"

namespace vemtra::platform {

namespace {

class GtkClipboardWriter final : public ClipboardWriter {
 public:
  Status write_text(const std::string& utf8) override {
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<gint>::max())) {
      return Error{"the text is too long for the clipboard"};
    }
    gtk_clipboard_set_text(clipboard(), utf8.data(), static_cast<gint>(utf8.size()));
    return {};
  }

  Status write_image(std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> rgba) override {
    constexpr std::uint64_t kBytesPerPixel = 4;
    const std::uint64_t row_bytes = std::uint64_t{width} * kBytesPerPixel;
    if (width == 0 || height == 0) return Error{"the image has no pixels"};
    if (row_bytes > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
      return Error{"the image is too large for the clipboard"};
    }
    if (rgba.size() != row_bytes * height) {
      return Error{"the image data does not match its width and height"};
    }
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                  static_cast<int>(height), static_cast<int>(row_bytes));
    g_bytes_unref(bytes);
    if (pixbuf == nullptr) return Error{"the image could not be made"};
    gtk_clipboard_set_image(clipboard(), pixbuf);
    g_object_unref(pixbuf);
    return {};
  }

 private:
  static GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
};

}  // namespace

std::unique_ptr<ClipboardWriter> make_clipboard_writer() {
  return std::make_unique<GtkClipboardWriter>();
}

}  // namespace vemtra::platform
