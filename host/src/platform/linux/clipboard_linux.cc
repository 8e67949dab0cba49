// Which clipboard backend serves this session. A Wayland compositor with a
// data-control protocol (sway, KDE and other wlroots desktops) is used
// directly: through XWayland an X11 client sees Wayland copies only while
// one of its windows has the focus, if at all. Elsewhere (X11 sessions,
// GNOME, which offers no data-control protocol but forwards its clipboard to
// X11 clients) the X11 backends serve. The watcher and the Client's writes
// always go through the same protocol, so the Client's own writes come back
// to it as it expects.
#include <cstdlib>
#include <limits>

#include "platform/linux/clipboard_backends.h"

namespace vemtra::platform {

std::unique_ptr<ClipboardSource> make_clipboard_source() {
  if (std::unique_ptr<ClipboardSource> source = make_data_control_clipboard_source()) return source;
  // Under a Wayland compositor the X11 clipboard is the compositor's copy
  // of it: every copy of a Wayland program seems to come from the
  // compositor, so owners would name the wrong program.
  return make_x11_clipboard_source(std::getenv("WAYLAND_DISPLAY") == nullptr);
}

std::unique_ptr<ClipboardWriter> make_clipboard_writer() {
  if (std::unique_ptr<ClipboardWriter> writer = make_data_control_clipboard_writer()) return writer;
  return make_gtk_clipboard_writer();
}

Result<GObjectPtr<GdkPixbuf>> pixbuf_from_rgba(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> rgba) {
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
  return GObjectPtr<GdkPixbuf>(pixbuf);
}

}  // namespace vemtra::platform
