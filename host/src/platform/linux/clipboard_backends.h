// The Linux clipboard backends behind platform/clipboard.h, chosen in
// clipboard_linux.cc: a compositor's data-control protocol where a Wayland
// session offers one, X11 (XFixes and GTK) otherwise.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <span>

#include "common/status.h"
#include "platform/clipboard.h"
#include "platform/linux/gobject_ptr.h"

namespace vemtra::platform {

// nullptr when no X display can be opened or it lacks XFixes. The source
// names the owners of copies only when `owners_visible`.
std::unique_ptr<ClipboardSource> make_x11_clipboard_source(bool owners_visible);
// nullptr unless WAYLAND_DISPLAY names a compositor that offers
// ext-data-control-v1 or wlr-data-control-unstable-v1.
std::unique_ptr<ClipboardSource> make_data_control_clipboard_source();

// REQUIRES: GTK initialised; UI thread.
std::unique_ptr<ClipboardWriter> make_gtk_clipboard_writer();
// As make_data_control_clipboard_source; serves its content from the UI
// thread's main loop. REQUIRES: UI thread.
std::unique_ptr<ClipboardWriter> make_data_control_clipboard_writer();

// The Client's picture as a pixbuf. Fails when the size is zero, too large
// for GdkPixbuf, or does not match the bytes.
Result<GObjectPtr<GdkPixbuf>> pixbuf_from_rgba(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> rgba);

}  // namespace vemtra::platform
