// The Client's clipboard writes through GTK, which keeps serving the
// content from the UI thread's main loop for as long as we own it.
#include <gtk/gtk.h>

#include <limits>

#include "platform/linux/clipboard_backends.h"

namespace vemtra::platform {

namespace {

// Each method fetches the CLIPBOARD selection afresh, and GTK keeps serving the content from the
// main loop after the call returns.
class GtkClipboardWriter final : public ClipboardWriter {
 public:
  Status write_text(const std::string& utf8) override {
    // gtk_clipboard_set_text takes its length as a gint, so a larger string is refused instead of
    // having its length truncated by the cast.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<gint>::max())) {
      return Error{"the text is too long for the clipboard"};
    }
    // Because the length is passed explicitly, GTK takes exactly the string's bytes and does not
    // look for a terminating NUL.
    gtk_clipboard_set_text(clipboard(), utf8.data(), static_cast<gint>(utf8.size()));
    return {};
  }

  // Every picture type GTK can make, as gtk_clipboard_set_image offers
  // them, and the empty kOwnCopyType beside them.
  Status write_image(std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> rgba) override {
    Result<GObjectPtr<GdkPixbuf>> pixbuf = pixbuf_from_rgba(width, height, rgba);
    if (!pixbuf.ok()) return pixbuf.error();
    // Image targets are tagged kPictureInfo and the own-copy marker kOwnCopyInfo; serve tells the
    // two apart only by that tag.
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_image_targets(list, kPictureInfo, TRUE);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kOwnCopyType), 0, kOwnCopyInfo);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // From here the clipboard holds this reference; forget drops it when GTK lets the data go, and
    // the failure branch below drops it if the clipboard was never taken.
    GdkPixbuf* served = pixbuf.value().release();
    const gboolean taken = gtk_clipboard_set_with_data(
        clipboard(), targets, static_cast<guint>(count), serve, forget, served);
    gtk_target_table_free(targets, count);
    if (!taken) {
      g_object_unref(served);
      return Error{"the clipboard could not be taken"};
    }
    // With no targets given, GTK lets a clipboard manager store every offered target.
    gtk_clipboard_set_can_store(clipboard(), nullptr, 0);
    return {};
  }

 private:
  static constexpr guint kPictureInfo = 1;
  static constexpr guint kOwnCopyInfo = 2;

  static GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

  // A request for the marker type gets an empty 8-bit payload, so readers see only that the type
  // is offered; every other target is converted from the pixbuf by GTK.
  static void serve(GtkClipboard*, GtkSelectionData* data, guint info, gpointer pixbuf) {
    if (info == kOwnCopyInfo) {
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, nullptr, 0);
    } else {
      gtk_selection_data_set_pixbuf(data, static_cast<GdkPixbuf*>(pixbuf));
    }
  }
  static void forget(GtkClipboard*, gpointer pixbuf) { g_object_unref(pixbuf); }
};

}  // namespace

std::unique_ptr<ClipboardWriter> make_gtk_clipboard_writer() {
  return std::make_unique<GtkClipboardWriter>();
}

}  // namespace vemtra::platform
