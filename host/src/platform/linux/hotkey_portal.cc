// The global shortcut through the desktop portal's GlobalShortcuts
// interface: a session is created, the shortcut bound in it (the desktop may
// ask the user, who may change the keys or refuse), and every press arrives
// as the Activated signal. Each request answers through a Response signal on
// a request object whose path we know before calling, so we listen first.
#include <gio/gio.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/linux/gobject_ptr.h"
#include "platform/linux/hotkey_backends.h"

namespace vemtra::platform {
namespace {

// The portal's bus name and object path appear in every call and every signal subscription; the
// Response and Activated subscriptions match only signals sent from them.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kShortcutId = "show";
constexpr const char* kShortcutDescription = "Show or hide vemtra";
// Response codes of a portal request.
constexpr guint32 kResponseSuccess = 0;
// In shortcuts_bound, code 1 means the user refused, which settles with an error and no fallback;
// any code other than 0 or 1 counts as a portal failure and goes to fall_back.
constexpr guint32 kResponseCancelled = 1;

// "CTRL+SHIFT+v": modifiers in upper case, then the key's name in lower case.
std::string portal_trigger(const Shortcut& shortcut) {
  std::string trigger;
  if (shortcut.control) trigger += "CTRL+";
  if (shortcut.alt) trigger += "ALT+";
  if (shortcut.shift) trigger += "SHIFT+";
  const char key = shortcut.key;
  // Only A to Z are lowered; a digit or any other character passes through as it is, so alt with
  // key '5' gives "ALT+5".
  trigger += (key >= 'A' && key <= 'Z') ? static_cast<char>(key - 'A' + 'a') : key;
  return trigger;
}

// Runs two portal requests in order, CreateSession and then BindShortcuts, each answered by a
// Response that on_response routes to answer_. Any failure before binding goes to fall_back, and
// the first outcome is kept by settle for when_settled.
class PortalHotkey final : public Hotkey {
 public:
  using Fallback = std::function<Result<std::unique_ptr<Hotkey>>()>;

  PortalHotkey(GDBusConnection* bus, const Shortcut& shortcut, std::function<void()> on_press,
               Fallback fallback)
      : bus_(bus),
        trigger_(portal_trigger(shortcut)),
        on_press_(std::move(on_press)),
        fallback_(std::move(fallback)) {
    // ":1.42" becomes "1_42" in request paths.
    std::string sender = g_dbus_connection_get_unique_name(bus_.get());
    // The leading ':' is dropped before the dots are replaced. The prefix must match the portal's
    // request path exactly, or the Response subscription made in request() never fires.
    sender.erase(0, 1);
    for (char& ch : sender) {
      if (ch == '.') ch = '_';
    }
    // For example, with the first two tokens taken by start() and request(), the first request
    // path becomes /org/freedesktop/portal/desktop/request/1_42/vemtra_request_2.
    request_prefix_ = std::string(kPortalPath) + "/request/" + sender + "/";
  }

  PortalHotkey(const PortalHotkey&) = delete;
  PortalHotkey& operator=(const PortalHotkey&) = delete;

  ~PortalHotkey() override {
    // Cancelling first makes a call still in flight finish with G_IO_ERROR_CANCELLED, and
    // on_called then never touches this object. Both subscriptions are dropped so no later signal
    // reaches it. Close is sent with no callback, so nothing comes back to the freed object.
    g_cancellable_cancel(cancellable_.get());
    unsubscribe(response_id_);
    unsubscribe(activated_id_);
    if (!session_.empty()) {
      g_dbus_connection_call(bus_.get(), kPortalName, session_.c_str(),
                             "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
  }

  // Called once, right after construction. It only sends CreateSession; everything after that is
  // driven by Response signals.
  void start() {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(token("session").c_str()));
    request("CreateSession", &options, nullptr, &PortalHotkey::session_created);
  }

  void when_settled(std::function<void(Status)> settled) override {
    // Once settled, the callback runs at once. Until then only one callback is stored, and a later
    // call replaces an earlier one.
    if (outcome_) {
      settled(*outcome_);
    } else {
      settled_ = std::move(settled);
    }
  }

 private:
  using Answer = void (PortalHotkey::*)(guint32 response, GVariant* results);

  // The counter is incremented before use, so tokens start at 1 and no two are alike within one
  // object: vemtra_session_1, then vemtra_request_2, and so on.
  std::string token(const char* what) {
    return std::string("vemtra_") + what + "_" + std::to_string(++tokens_);
  }

  // Calls `method` with the arguments of the tuple `leading` (taken over;
  // may be null) and then `options` with a handle token added; `answer`
  // gets the request's Response.
  void request(const char* method, GVariantBuilder* options, GVariant* leading, Answer answer) {
    const std::string handle_token = token("request");
    g_variant_builder_add(options, "{sv}", "handle_token",
                          g_variant_new_string(handle_token.c_str()));
    const std::string path = request_prefix_ + handle_token;
    // The subscription is made before the call goes out, so a quick Response is not missed. Only
    // one request is outstanding at a time, so the previous subscription and answer_ are replaced.
    unsubscribe(response_id_);
    answer_ = answer;
    response_id_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
    // The children of `leading` are copied into the argument tuple one by one, and then the
    // caller's reference is released. The caller must therefore pass a reference it owns, not a
    // floating one.
    if (leading != nullptr) {
      GVariantIter iter;
      g_variant_iter_init(&iter, leading);
      while (GVariant* child = g_variant_iter_next_value(&iter)) {
        g_variant_builder_add_value(&args, child);
        g_variant_unref(child);
      }
      g_variant_unref(leading);
    }
    // Ending `options` consumes the caller's builder, so the caller must not use it again.
    g_variant_builder_add_value(&args, g_variant_builder_end(options));
    g_dbus_connection_call(bus_.get(), kPortalName, kPortalPath, kShortcutsInterface, method,
                           g_variant_builder_end(&args), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_called, this);
  }

  // A reply only means the portal accepted the request; its "(o)" path is ignored because the
  // Response subscription already uses the path computed in request().
  static void on_called(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return;  // the answer follows as Response
    }
    // Cancellation happens only in the destructor, when self may already be gone, so it must not
    // reach fall_back.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const std::string message = error->message;
    g_error_free(error);
    if (!cancelled) static_cast<PortalHotkey*>(self)->fall_back("the portal failed: " + message);
  }

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self) {
    auto* hotkey = static_cast<PortalHotkey*>(self);
    guint32 response = 0;
    GVariant* results = nullptr;
    // "@a{sv}" hands back a new reference to the results, which is released after the answer has
    // run.
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    // Unsubscribing before dispatching matters because the answer may start the next request,
    // which subscribes again. Unsubscribing afterwards would drop that new subscription.
    hotkey->unsubscribe(hotkey->response_id_);
    (hotkey->*(hotkey->answer_))(response, results);
    g_variant_unref(results);
  }

  void session_created(guint32 response, GVariant* results) {
    const gchar* handle = nullptr;
    if (response != kResponseSuccess ||
        !g_variant_lookup(results, "session_handle", "&s", &handle)) {
      fall_back("the portal made no session");
      return;
    }
    session_ = handle;
    // Activated is subscribed before binding so that no press is missed. It matches every session
    // on the portal path, which is why on_activated compares the session.
    activated_id_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);

    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description",
                          g_variant_new_string(kShortcutDescription));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger",
                          g_variant_new_string(trigger_.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(s@a{sv})", kShortcutId, g_variant_builder_end(&shortcut));
    // Sinking turns the floating tuple into a reference this code owns, which request() then takes
    // over and releases.
    GVariant* bind_leading = g_variant_ref_sink(
        g_variant_new("(o@a(sa{sv})s)", session_.c_str(), g_variant_builder_end(&shortcuts), ""));
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    request("BindShortcuts", &options, bind_leading, &PortalHotkey::shortcuts_bound);
  }

  void shortcuts_bound(guint32 response, GVariant* results) {
    // A refusal by the user is final. The fallback is not tried, matching the promise in
    // hotkey_backends.h.
    if (response == kResponseCancelled) {
      settle(Error{"the desktop's shortcut settings refused it"});
      return;
    }
    if (response != kResponseSuccess) {
      fall_back("the portal could not bind it");
      return;
    }
    GVariant* bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    bool ours = false;
    if (bound != nullptr) {
      GVariantIter iter;
      g_variant_iter_init(&iter, bound);
      const gchar* id = nullptr;
      GVariant* properties = nullptr;
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        // Once ours is true it stays true, but the loop still runs to the end so that every
        // properties value is released.
        ours = ours || std::string(id) == kShortcutId;
        g_variant_unref(properties);
      }
      g_variant_unref(bound);
    }
    // Bound without our id: the user left it without keys.
    settle(ours ? Status{} : Status{Error{"the desktop's shortcut settings refused it"}});
  }

  static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self) {
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    // Passing nullptr for the timestamp and the options skips them; only the session path and the
    // id are read, both borrowed.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    auto* hotkey = static_cast<PortalHotkey*>(self);
    // Other sessions' shortcuts (another copy of us) are not ours.
    if (hotkey->session_ != session || std::string(id) != kShortcutId) return;
    if (hotkey->on_press_) hotkey->on_press_();
  }

  // The portal cannot serve: the fallback registration decides.
  void fall_back(const std::string& why) {
    // Both subscriptions are dropped so the portal can no longer settle this object or deliver
    // presses once the fallback decides. session_, if set, is still closed by the destructor.
    unsubscribe(response_id_);
    unsubscribe(activated_id_);
    // The fallback runs synchronously. Its failure joins both reasons, for example "the portal
    // made no session; no X11 display".
    Result<std::unique_ptr<Hotkey>> other = fallback_();
    if (!other.ok()) {
      settle(Error{why + "; " + other.error().message});
      return;
    }
    fallback_hotkey_ = std::move(other.value());
    // Capturing this holds because fallback_hotkey_ is a member and is destroyed together with
    // this object.
    fallback_hotkey_->when_settled([this](Status status) { settle(std::move(status)); });
  }

  void settle(Status status) {
    // The first outcome wins and later ones are ignored. settled_ is cleared before it runs, so it
    // is called at most once.
    if (outcome_) return;
    outcome_ = status;
    if (settled_) std::exchange(settled_, nullptr)(std::move(status));
  }

  void unsubscribe(guint& id) {
    // Zeroing the id lets fall_back and then the destructor both call this without unsubscribing
    // the same id twice.
    if (id != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    id = 0;
  }

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  std::string trigger_;
  std::function<void()> on_press_;
  Fallback fallback_;
  // Keeps the fallback registration alive for as long as this object lives; its grab is what
  // serves presses after a fall_back.
  std::unique_ptr<Hotkey> fallback_hotkey_;
  std::string request_prefix_;
  std::string session_;
  unsigned tokens_ = 0;
  guint response_id_ = 0;
  guint activated_id_ = 0;
  Answer answer_ = nullptr;
  std::optional<Status> outcome_;
  std::function<void(Status)> settled_;
};

}  // namespace

std::unique_ptr<Hotkey> bind_portal_hotkey(
    const Shortcut& shortcut, std::function<void()> on_press,
    std::function<Result<std::unique_ptr<Hotkey>>()> fallback) {
  // Errors are discarded; without a session bus the caller gets nullptr, and register_hotkey goes
  // straight to the X11 grab.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return nullptr;
  auto hotkey =
      std::make_unique<PortalHotkey>(bus, shortcut, std::move(on_press), std::move(fallback));
  hotkey->start();
  // Returns before anything has settled; the caller learns the outcome through when_settled.
  return hotkey;
}

}  // namespace vemtra::platform
