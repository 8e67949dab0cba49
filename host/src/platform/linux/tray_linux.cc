// The tray icon: a StatusNotifierItem of our own on the session bus (so a
// left click arrives as Activate and reaches the host, which an
// application-indicator item would turn into opening the menu), with its menu
// exported through dbusmenu, and the XEmbed status icon whenever no
// StatusNotifierWatcher is running. Stock GNOME has neither a host behind its
// watcher nor an XEmbed tray: the icon is then shown nowhere, which the
// host learns from the watcher's IsStatusNotifierHostRegistered and the
// status icon's embedding, and tells through on_shown_changed.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gobject_ptr.h"
#include "platform/tray.h"

namespace vemtra::platform {
namespace {

// Object path where the item is registered and from which NewToolTip is emitted.
constexpr const char* kItemPath = "/StatusNotifierItem";
// Path of the dbusmenu server; the Menu property returns it so panels can find the menu.
constexpr const char* kMenuPath = "/StatusNotifierMenu";
// Used as the bus name, the interface name and the signal sender for every call to the watcher.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// Introspection data for register_object, of which only interfaces[0] is used. Every property
// listed here is answered by on_get_property; every method gets an empty reply from on_method,
// which acts only on Activate and ContextMenu.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewToolTip"/>
  </interface>
</node>)xml";

// Decodes the PNG bytes in memory and returns an owned pixbuf, or null when decoding fails. The
// stream does not own the data (its destroy notify is null), which is why the decode runs to
// completion before `icon` can go away.
GdkPixbuf* decode_png(const IconImage& icon) {
  GObjectPtr<GInputStream> in(g_memory_input_stream_new_from_data(
      icon.png.data(), static_cast<gssize>(icon.png.size()), nullptr));
  return gdk_pixbuf_new_from_stream(in.get(), nullptr, nullptr);
}

// a(iiay): ARGB32 in network byte order, one entry per size.
GVariant* icon_pixmaps(const std::vector<GObjectPtr<GdkPixbuf>>& pixbufs) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& pixbuf : pixbufs) {
    const int w = gdk_pixbuf_get_width(pixbuf.get());
    const int h = gdk_pixbuf_get_height(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    std::vector<guchar> argb;
    argb.reserve(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The row stride may exceed w * channels because of padding, so each row starts at y *
        // stride. For example, a 10-pixel RGB row may be stored in 32 bytes rather than 30.
        const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride +
                          static_cast<std::ptrdiff_t>(x) * channels;
        // Alpha goes first, and pixbufs without an alpha channel get an opaque 0xff. An RGBA pixel
        // (10,20,30,128) becomes the bytes 128,10,20,30.
        argb.push_back(channels == 4 ? p[3] : 0xff);
        argb.push_back(p[0]);
        argb.push_back(p[1]);
        argb.push_back(p[2]);
      }
    }
    // Element size 1; the bytes are copied into the variant, so `argb` may go out of scope at the
    // end of the iteration.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    // `@ay` takes the already built byte-array variant into the tuple.
    g_variant_builder_add(&builder, "(ii@ay)", w, h, bytes);
  }
  return g_variant_builder_end(&builder);
}

class LinuxTray final : public Tray {
 public:
  // PNGs that fail to decode are skipped, so pixbufs_ may be shorter than opts_.icon or empty.
  // Nothing is shown until start(), which make_tray calls.
  LinuxTray(const TrayOptions& opts, TrayEvents events) : opts_(opts), events_(std::move(events)) {
    for (const IconImage& icon : opts_.icon) {
      if (GdkPixbuf* p = decode_png(icon)) pixbufs_.emplace_back(p);
    }
  }

  // Removes the signal subscription and the name watch before the exported object and the owned
  // name, so no bus callback reaches the tray after this point. The status icon is hidden here and
  // released afterwards by its GObjectPtr; the menu holds the reference taken in build_gtk_menu.
  ~LinuxTray() override {
    if (hosts_signal_id_ != 0 && connection_) {
      g_dbus_connection_signal_unsubscribe(connection_.get(), hosts_signal_id_);
    }
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    if (connection_ && object_id_ != 0)
      g_dbus_connection_unregister_object(connection_.get(), object_id_);
    if (owner_id_ != 0) g_bus_unown_name(owner_id_);
    if (status_icon_) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_status_icon_set_visible(status_icon_.get(), FALSE);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (menu_ != nullptr) gtk_widget_destroy(menu_);
  }

  void set_tooltip(const std::string& text) override {
    // Stored so that later reads of the Title and ToolTip properties return the new text.
    opts_.tooltip = text;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (status_icon_) gtk_status_icon_set_tooltip_text(status_icon_.get(), text.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    // Panels read the ToolTip property again when told it changed.
    if (connection_ && object_id_ != 0) {
      // A null destination broadcasts the signal to every listener.
      g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath,
                                    "org.kde.StatusNotifierItem", "NewToolTip", nullptr, nullptr);
    }
  }

  void start() {
    // The menu and the hidden status icon are built before any bus callback can show the icon or
    // pop up the menu.
    build_gtk_menu();
    build_status_icon();
    connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!connection_) {
      show_status_icon(true);  // no session bus: only the XEmbed tray can work
      report_shown();
      return;
    }
    // Must run before the name watch, because on_watcher_appeared registers bus_name_, which
    // export_item sets.
    export_item();
    // A host registering or leaving changes whether anything shows us.
    hosts_signal_id_ = g_dbus_connection_signal_subscribe(
        connection_.get(), kWatcherName, kWatcherName, nullptr, "/StatusNotifierWatcher", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
            GVariant*, gpointer self) {
          // Only the two host signals matter; every other watcher signal is ignored.
          const std::string name = signal;
          if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
            static_cast<LinuxTray*>(self)->ask_for_host();
          }
        },
        this, nullptr);
    // GIO calls one of the two handlers once for the current state of the watcher, then again on
    // every change.
    watch_id_ = g_bus_watch_name_on_connection(connection_.get(), kWatcherName,
                                               G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                               on_watcher_vanished, this, nullptr);
  }

 private:
  void build_gtk_menu() {
    // One GTK menu serves both routes: the status icon's popup-menu signal and the item's
    // ContextMenu call.
    menu_ = gtk_menu_new();
    // gtk_menu_new returns a floating reference; sinking it gives the tray a real reference, which
    // the destructor releases through gtk_widget_destroy.
    g_object_ref_sink(menu_);
    for (const TrayMenuItem& item : opts_.menu) {
      // An empty id marks a separator, which is never connected and so never reports anything.
      GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new()
                                          : gtk_menu_item_new_with_label(item.text.c_str());
      if (!item.id.empty()) {
        // The id is copied and freed along with the widget; the single shared handler reads it
        // back to tell the items apart.
        g_object_set_data_full(G_OBJECT(widget), "vemtra-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer self) {
                           static_cast<LinuxTray*>(self)->menu_item(static_cast<const char*>(
                               g_object_get_data(G_OBJECT(w), "vemtra-id")));
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    }
    gtk_widget_show_all(menu_);
  }

  void build_status_icon() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* best = nullptr;
    for (const auto& p : pixbufs_) {
      // Takes the last pixbuf that is at most 64 pixels wide. With widths 16, 32, 64 and 128 it
      // picks 64; if none qualifies, the icon has no image.
      if (gdk_pixbuf_get_width(p.get()) <= 64) best = p.get();
    }
    status_icon_.reset(best ? gtk_status_icon_new_from_pixbuf(best) : gtk_status_icon_new());
    gtk_status_icon_set_tooltip_text(status_icon_.get(), opts_.tooltip.c_str());
    gtk_status_icon_set_title(status_icon_.get(), opts_.tooltip.c_str());
    // Stays hidden until the watcher is found missing or there is no session bus.
    gtk_status_icon_set_visible(status_icon_.get(), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(status_icon_.get(), "notify::embedded",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<LinuxTray*>(self)->report_shown();
                     }),
                     this);
    g_signal_connect(status_icon_.get(), "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                       static_cast<LinuxTray*>(self)->left_click();
                     }),
                     this);
    // Right click on the XEmbed icon.
    g_signal_connect(status_icon_.get(), "popup-menu",
                     G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                       static_cast<LinuxTray*>(self)->popup_gtk_menu();
                     }),
                     this);
  }

  void show_status_icon(bool visible) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (status_icon_) gtk_status_icon_set_visible(status_icon_.get(), visible ? TRUE : FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  // Pops up at the pointer with no triggering event, since the D-Bus ContextMenu call supplies
  // none either.
  void popup_gtk_menu() { gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr); }

  void export_item() {
    // The XML is a constant, so the parse result is used unchecked; the node can be released
    // because the registration keeps its own reference to the interface info.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    // Static, so the table outlives the registration; the null set_property makes every property
    // read-only.
    static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
    object_id_ = g_dbus_connection_register_object(
        connection_.get(), kItemPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);

    // The dbusmenu tree mirrors the GTK menu entry for entry, and activating either one calls
    // menu_item with the same id.
    menu_server_.reset(dbusmenu_server_new(kMenuPath));
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const TrayMenuItem& item : opts_.menu) {
      DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
      if (item.id.empty()) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
        g_object_set_data_full(G_OBJECT(entry), "vemtra-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(+[](DbusmenuMenuitem* e, guint, gpointer self) {
                           static_cast<LinuxTray*>(self)->menu_item(static_cast<const char*>(
                               g_object_get_data(G_OBJECT(e), "vemtra-id")));
                         }),
                         this);
      }
      dbusmenu_menuitem_child_append(root, entry);
      g_object_unref(entry);
    }
    dbusmenu_server_set_root(menu_server_.get(), root);
    g_object_unref(root);

    // Keeps bus names distinct when a process creates more than one tray. With pid 4242, the first
    // is org.kde.StatusNotifierItem-4242-1 and the second ends in -2.
    static int serial = 0;
    bus_name_ =
        "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // With no callbacks, gaining or losing the name is never observed.
    owner_id_ = g_bus_own_name_on_connection(connection_.get(), bus_name_.c_str(),
                                             G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                             nullptr);
  }

  void register_with_watcher() {
    // Sent without a callback, so the reply and any error are ignored.
    g_dbus_connection_call(connection_.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  // Asks the watcher whether a host shows its items; the answer lands in
  // watcher_has_host_.
  void ask_for_host() {
    // Asynchronous Properties.Get. Declaring the reply type as (v) turns any other reply into an
    // error, which leaves `reply` null and has_host false.
    g_dbus_connection_call(
        connection_.get(), kWatcherName, "/StatusNotifierWatcher",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* bus, GAsyncResult* result, gpointer self) {
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
          bool has_host = false;
          if (reply != nullptr) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            // Only a boolean that is true counts as a host; any other value counts as none.
            has_host =
                g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
          }
          auto* tray = static_cast<LinuxTray*>(self);
          tray->watcher_has_host_ = has_host;
          tray->report_shown();
        },
        this);
  }

  // Once a watcher exists, the item route takes over from the XEmbed icon. Whether anything
  // actually shows the item is known only when the reply to ask_for_host arrives and calls
  // report_shown.
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    auto* tray = static_cast<LinuxTray*>(self);
    tray->register_with_watcher();
    tray->show_status_icon(false);
    tray->ask_for_host();
  }
  // Without a watcher there is no host, so the XEmbed icon is the fallback. The report made now
  // may be followed by another one through notify::embedded once a tray takes up the icon.
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* tray = static_cast<LinuxTray*>(self);
    tray->watcher_has_host_ = false;
    tray->show_status_icon(true);
    tray->report_shown();
  }

  void report_shown() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool embedded = status_icon_ && gtk_status_icon_is_embedded(status_icon_.get());
    G_GNUC_END_IGNORE_DEPRECATIONS
    const bool shown = watcher_has_host_ || embedded;
    // reported_shown_ starts out empty, so the first call always reports, even when the answer is
    // false; after that, only changes are reported. With no session bus and no XEmbed tray,
    // start() therefore reports false exactly once.
    if (reported_shown_ == shown) return;
    reported_shown_ = shown;
    if (events_.on_shown_changed) events_.on_shown_changed(shown);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                        gpointer self) {
    auto* tray = static_cast<LinuxTray*>(self);
    const std::string name = method;
    // Replies before acting, so the panel is not kept waiting while the host handles the click;
    // SecondaryActivate and Scroll are answered and otherwise ignored.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Activate") {
      tray->left_click();
    } else if (name == "ContextMenu") {
      tray->popup_gtk_menu();
    }
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError**, gpointer self) {
    auto* tray = static_cast<LinuxTray*>(self);
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(tray->opts_.id.c_str());
    if (name == "Title") return g_variant_new_string(tray->opts_.tooltip.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    // An empty icon name leaves panels to draw IconPixmap.
    if (name == "IconName") return g_variant_new_string("");
    if (name == "IconPixmap") return icon_pixmaps(tray->pixbufs_);
    // False, so panels send Activate on a left click instead of opening the menu themselves.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    if (name == "ToolTip") {
      // The tuple holds an empty icon name, the pixmaps, the tooltip text as title and an empty
      // description.
      return g_variant_new("(s@a(iiay)ss)", "", icon_pixmaps(tray->pixbufs_),
                           tray->opts_.tooltip.c_str(), "");
    }
    return nullptr;
  }

  void left_click() {
    // Both the XEmbed activate signal and the D-Bus Activate call end here.
    if (events_.on_left_click) events_.on_left_click();
  }
  void menu_item(const char* id) {
    // The panel's event call was answered just before this runs, but the
    // answer may still sit in the bus queue; "Quit" ends the process without
    // tearing anything down, so it is sent first.
    if (connection_) g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    // An entry with no id attached gives a null id, which is not passed on.
    if (events_.on_menu_item && id != nullptr) events_.on_menu_item(id);
  }

  TrayOptions opts_;
  TrayEvents events_;
  std::vector<GObjectPtr<GdkPixbuf>> pixbufs_;
  // Holds the reference sunk in build_gtk_menu.
  GtkWidget* menu_ = nullptr;
  GObjectPtr<GtkStatusIcon> status_icon_;
  GObjectPtr<GDBusConnection> connection_;
  GObjectPtr<DbusmenuServer> menu_server_;
  std::string bus_name_;
  // Each id stays 0 until its registration happens; the destructor undoes only those that are
  // nonzero.
  guint object_id_ = 0;
  guint owner_id_ = 0;
  guint watch_id_ = 0;
  guint hosts_signal_id_ = 0;
  // Set only by the ask_for_host reply and by on_watcher_vanished.
  bool watcher_has_host_ = false;
  // Empty until the first report_shown call, so that call always reports.
  std::optional<bool> reported_shown_;
};

}  // namespace

Result<std::unique_ptr<Tray>> make_tray(const TrayOptions& opts, TrayEvents events) {
  // The tray is built first and then started, so bus callbacks receive a pointer to a fully
  // constructed object; even without a session bus a tray is still returned, relying on the XEmbed
  // icon.
  auto tray = std::make_unique<LinuxTray>(opts, std::move(events));
  tray->start();
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace vemtra::platform
