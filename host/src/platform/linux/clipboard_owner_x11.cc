/*
 * Finds the programs behind the X11 CLIPBOARD owner over a separate XCB connection that the lookup
 * owns. The constructor interns three atoms and probes X-Resource 1.2 once; each owner_names call
 * then asks the server afresh. It reads WM_CLASS from the owner window or its client leader, and
 * takes a process id from X-Resource, else from _NET_WM_PID on the owner, then on the leader.
 * wm_class_names and process_names turn the raw property and /proc entries into names, class names
 * first. Every XCB reply and error is freed through Owned.
 */
#include "platform/linux/clipboard_owner_x11.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace vemtra::platform {
namespace {

// XCB replies and errors are allocated by the library and released with free.
struct FreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
// An XCB reply or error, which the caller frees.
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// A property longer than this is not a name.
constexpr std::uint32_t kLongestPropertyWords = 256;

class XcbOwnerLookup final : public X11OwnerLookup {
 public:
  // Each intern costs a round trip; an atom that gets no reply stays XCB_ATOM_NONE, and property()
  // then answers nothing for it.
  explicit XcbOwnerLookup(xcb_connection_t* connection) : connection_(connection) {
    clipboard_ = intern("CLIPBOARD");
    client_leader_ = intern("WM_CLIENT_LEADER");
    net_wm_pid_ = intern("_NET_WM_PID");
    has_client_ids_ = client_ids_supported();
  }

  XcbOwnerLookup(const XcbOwnerLookup&) = delete;
  XcbOwnerLookup& operator=(const XcbOwnerLookup&) = delete;

  // The lookup owns the connection given to it and closes it here.
  ~XcbOwnerLookup() override { xcb_disconnect(connection_); }

  std::vector<std::string> owner_names() override {
    const xcb_window_t owner = selection_owner();
    if (owner == XCB_NONE) return {};
    // Toolkits own selections with helper windows that carry no WM_CLASS
    // (GTK's invisible window, Qt's owner window); their client leader
    // names the program.
    const std::optional<xcb_window_t> leader = window_property(owner, client_leader_);
    // The owner's own WM_CLASS wins; the leader's is read only when the owner has none.
    std::optional<std::string> wm_class = property(owner, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!wm_class && leader) wm_class = property(*leader, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);

    std::vector<std::string> names =
        wm_class ? wm_class_names(*wm_class) : std::vector<std::string>{};
    // The process id is taken from the first source that answers: X-Resource, then the owner's
    // _NET_WM_PID, then the leader's.
    std::optional<std::uint32_t> pid = client_pid(owner);
    if (!pid) pid = cardinal_property(owner, net_wm_pid_);
    if (!pid && leader) pid = cardinal_property(*leader, net_wm_pid_);
    if (pid) {
      for (std::string& name : process_names(*pid)) names.push_back(std::move(name));
    }
    return names;
  }

 private:
  xcb_atom_t intern(const char* name) {
    const auto cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  bool client_ids_supported() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
    if (extension == nullptr || !extension->present) return false;
    // Client ids came with version 1.2 of the extension.
    const auto cookie = xcb_res_query_version(connection_, 1, 2);
    Owned<xcb_res_query_version_reply_t> reply(
        xcb_res_query_version_reply(connection_, cookie, nullptr));
    // Server 1.1 fails this test; 1.2 and 2.0 pass.
    return reply &&
           (reply->server_major > 1 || (reply->server_major == 1 && reply->server_minor >= 2));
  }

  xcb_window_t selection_owner() {
    const auto cookie = xcb_get_selection_owner(connection_, clipboard_);
    Owned<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, cookie, nullptr));
    return reply ? reply->owner : XCB_NONE;
  }

  // The raw value of a property of `type`; nullopt when the window or the
  // property is missing or of another type or format.
  std::optional<std::string> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                      std::uint8_t format = 8) {
    // Without this guard, an atom that failed to intern would be queried as a property.
    if (name == XCB_ATOM_NONE) return std::nullopt;
    const auto cookie =
        xcb_get_property(connection_, 0, window, name, type, 0, kLongestPropertyWords);
    xcb_generic_error_t* error = nullptr;
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, &error));
    // The error is taken over so that it is freed whether or not a reply came.
    Owned<xcb_generic_error_t> owned_error(error);
    if (!reply || reply->type != type || reply->format != format) return std::nullopt;
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // For format 32 the string holds the raw 32-bit items, which cardinal_property unpacks.
    return std::string(value, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }

  std::optional<std::uint32_t> cardinal_property(xcb_window_t window, xcb_atom_t name,
                                                 xcb_atom_t type = XCB_ATOM_CARDINAL) {
    const std::optional<std::string> value = property(window, name, type, 32);
    // Only the first item is used; memcpy is used because the string's bytes need not be aligned
    // for a uint32.
    if (!value || value->size() < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t number = 0;
    std::memcpy(&number, value->data(), sizeof number);
    return number;
  }

  std::optional<xcb_window_t> window_property(xcb_window_t window, xcb_atom_t name) {
    const std::optional<std::uint32_t> id = cardinal_property(window, name, XCB_ATOM_WINDOW);
    // A zero id means no window, and is treated as absent.
    if (!id || *id == XCB_NONE) return std::nullopt;
    return *id;
  }

  // The process of the X client that created `window`, as the server knows
  // it; nullopt for a client on another machine or an older server.
  std::optional<std::uint32_t> client_pid(xcb_window_t window) {
    if (!has_client_ids_) return std::nullopt;
    // Asks only for the local process id of the client that made this window.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto cookie = xcb_res_query_client_ids(connection_, 1, &spec);
    xcb_generic_error_t* error = nullptr;
    Owned<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(connection_, cookie, &error));
    Owned<xcb_generic_error_t> owned_error(error);
    if (!reply) return std::nullopt;
    // Takes the first value that carries the pid mask and at least one item; a reply with no such
    // value gives nullopt.
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
      if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
      return *xcb_res_client_id_value_value(it.data);
    }
    return std::nullopt;
  }

  xcb_connection_t* connection_;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE;
  xcb_atom_t client_leader_ = XCB_ATOM_NONE;
  xcb_atom_t net_wm_pid_ = XCB_ATOM_NONE;
  bool has_client_ids_ = false;
};

}  // namespace

std::unique_ptr<X11OwnerLookup> X11OwnerLookup::connect() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns a connection object even when it fails, and that object must still be
  // disconnected.
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<XcbOwnerLookup>(connection);
}

// Splits at each NUL: "term\0Term\0" gives the parts "term" and "Term", and then names {"Term",
// "term"}. A value without a final NUL keeps its last part.
std::vector<std::string> wm_class_names(std::string_view property) {
  std::vector<std::string> parts;
  while (!property.empty()) {
    const std::size_t end = property.find('\0');
    parts.emplace_back(property.substr(0, end));
    if (end == std::string_view::npos) break;
    property.remove_prefix(end + 1);
  }
  std::vector<std::string> names;
  // The class names the program ("KeePassXC"); the instance may be any
  // name it was started under.
  if (parts.size() > 1 && !parts[1].empty()) names.push_back(parts[1]);
  if (!parts.empty() && !parts[0].empty()) names.push_back(parts[0]);
  return names;
}

std::vector<std::string> process_names(std::uint32_t pid) {
  const std::filesystem::path proc = std::filesystem::path("/proc") / std::to_string(pid);
  std::vector<std::string> names;
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink(proc / "exe", error);
  // When the link cannot be read, the executable name is skipped but comm is still tried.
  if (!error) {
    std::string name = exe.filename().string();
    // An executable replaced since the start (an update) reads so.
    constexpr std::string_view kDeleted = " (deleted)";
    // "/usr/bin/foo (deleted)" yields "foo".
    if (name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::string comm;
  // getline drops comm's trailing newline; for a process that is gone the stream fails, comm stays
  // empty, and nothing is added.
  std::getline(std::ifstream(proc / "comm"), comm);
  if (!comm.empty()) names.push_back(std::move(comm));
  return names;
}

}  // namespace vemtra::platform
