// The Client's clipboard writes through GTK, which keeps serving the
// content from the UI thread's main loop for as long as we own it.
#include <gtk/gtk.h>

#include <limits>

#include "platform/linux/clipboard_backends.h"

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
    Result<GObjectPtr<GdkPixbuf>> pixbuf = pixbuf_from_rgba(width, height, rgba);
    if (!pixbuf.ok()) return pixbuf.error();
    gtk_clipboard_set_image(clipboard(), pixbuf.value().get());
    return {};
  }

 private:
  static GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
};

}  // namespace

std::unique_ptr<ClipboardWriter> make_gtk_clipboard_writer() {
  return std::make_unique<GtkClipboardWriter>();
}

}  // namespace vemtra::platform
