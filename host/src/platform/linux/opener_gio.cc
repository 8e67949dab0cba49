// The opener on Linux: GIO's default handlers, and the file manager's
// ShowItems over D-Bus for showing a file in its folder.
#include <gio/gio.h>

#include "platform/opener.h"

namespace vemtra::platform {
namespace {

Status from_gerror(GError* error) {
  // Takes over and frees the error; a null error gives "unknown error".
  Status status = Error{error ? error->message : "unknown error"};
  g_clear_error(&error);
  return status;
}

class GioOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    return from_gerror(error);
  }

  // ShowItems gets a one-URI list with an empty startup id and a 3000 ms timeout. Any failure
  // there (no bus, no service, an error or a timeout) falls back to opening the parent folder.
  // D-Bus errors are discarded, so only the launch error is reported.
  Status show_in_folder(const std::filesystem::path& path) override {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return Error{"no such file: " + path.string()};
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);

    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool shown = false;
    if (bus != nullptr) {
      const gchar* uris[] = {uri, nullptr};
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
          "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
      shown = reply != nullptr;
      if (reply != nullptr) g_variant_unref(reply);
      g_object_unref(bus);
    }
    g_free(uri);
    if (shown) return {};

    // No file manager on the bus: open the folder itself.
    GFile* folder = g_file_new_for_path(path.parent_path().c_str());
    gchar* folder_uri = g_file_get_uri(folder);
    g_object_unref(folder);
    const bool opened = g_app_info_launch_default_for_uri(folder_uri, nullptr, &error);
    g_free(folder_uri);
    if (opened) return {};
    return from_gerror(error);
  }
};

}  // namespace

// Each call returns a new opener; GioOpener keeps no state.
std::unique_ptr<Opener> make_opener() { return std::make_unique<GioOpener>(); }

}  // namespace vemtra::platform
