/*
 * Gives the clipboard a Wayland connection of its own, with one data-control device on the
 * announced seat, through either of two protocols that share a single template. connect() binds
 * the registry, picks a protocol and builds a DataControlOn, whose listeners then keep the current
 * offer and its types, count selection changes and answer requests for the sources it set. Every
 * listener runs inside dispatch() on the owning thread. Incoming offers are held in announced_
 * until a selection event moves one into current_; each source set stays in sources_ until the
 * compositor cancels it.
 */
#include "platform/linux/wayland/data_control.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <list>
#include <map>

#include "wlr-data-control-unstable-v1-client-protocol.h"
#ifdef VEMTRA_EXT_DATA_CONTROL
#include "ext-data-control-v1-client-protocol.h"
#endif

namespace vemtra::platform {
namespace {

// The two protocols are the same four interfaces under two prefixes; one
// implementation serves both through these tables of generated functions.
// Their entries are functions, named and called as functions.
// NOLINTBEGIN(readability-identifier-naming)
struct WlrDataControl {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  using OfferListener = zwlr_data_control_offer_v1_listener;
  // What protocol() returns, so callers can tell which protocol was bound.
  static constexpr const char* kName = "wlr-data-control-unstable-v1";
  static const wl_interface* manager_interface() { return &zwlr_data_control_manager_v1_interface; }
  // Pointers to the generated inline request functions, so DataControlOn<P> calls
  // P::get_device(...) the same way for either protocol.
  static constexpr auto get_device = zwlr_data_control_manager_v1_get_data_device;
  static constexpr auto create_source = zwlr_data_control_manager_v1_create_data_source;
  static constexpr auto destroy_manager = zwlr_data_control_manager_v1_destroy;
  static constexpr auto add_device_listener = zwlr_data_control_device_v1_add_listener;
  static constexpr auto set_selection = zwlr_data_control_device_v1_set_selection;
  static constexpr auto destroy_device = zwlr_data_control_device_v1_destroy;
  static constexpr auto add_source_listener = zwlr_data_control_source_v1_add_listener;
  static constexpr auto source_offer = zwlr_data_control_source_v1_offer;
  static constexpr auto destroy_source = zwlr_data_control_source_v1_destroy;
  static constexpr auto add_offer_listener = zwlr_data_control_offer_v1_add_listener;
  static constexpr auto receive = zwlr_data_control_offer_v1_receive;
  static constexpr auto destroy_offer = zwlr_data_control_offer_v1_destroy;
};

#ifdef VEMTRA_EXT_DATA_CONTROL
// The same table for the ext protocol; connect() prefers it whenever the compositor announces its
// manager.
struct ExtDataControl {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  using OfferListener = ext_data_control_offer_v1_listener;
  static constexpr const char* kName = "ext-data-control-v1";
  static const wl_interface* manager_interface() { return &ext_data_control_manager_v1_interface; }
  static constexpr auto get_device = ext_data_control_manager_v1_get_data_device;
  static constexpr auto create_source = ext_data_control_manager_v1_create_data_source;
  static constexpr auto destroy_manager = ext_data_control_manager_v1_destroy;
  static constexpr auto add_device_listener = ext_data_control_device_v1_add_listener;
  static constexpr auto set_selection = ext_data_control_device_v1_set_selection;
  static constexpr auto destroy_device = ext_data_control_device_v1_destroy;
  static constexpr auto add_source_listener = ext_data_control_source_v1_add_listener;
  static constexpr auto source_offer = ext_data_control_source_v1_offer;
  static constexpr auto destroy_source = ext_data_control_source_v1_destroy;
  static constexpr auto add_offer_listener = ext_data_control_offer_v1_add_listener;
  static constexpr auto receive = ext_data_control_offer_v1_receive;
  static constexpr auto destroy_offer = ext_data_control_offer_v1_destroy;
};
#endif
// NOLINTEND(readability-identifier-naming)

#ifdef VEMTRA_EXT_DATA_CONTROL
constexpr bool kKnowsExt = true;
#else
// connect() reads this to decide whether a compositor that announces only the ext manager can be
// served at all.
constexpr bool kKnowsExt = false;  // built where wayland-protocols predates it
#endif

// The globals the compositor announced that we may bind.
struct Globals {
  // Registry names of the globals; connect() treats 0 as "not announced".
  std::uint32_t seat = 0;
  std::uint32_t ext_manager = 0;
  std::uint32_t wlr_manager = 0;
};

// The first seat announced is kept and later seats are ignored. For each manager, the last
// announcement wins.
void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
  auto& globals = *static_cast<Globals*>(data);
  const std::string_view kind = interface;
  if (kind == "wl_seat" && globals.seat == 0) globals.seat = name;
  if (kind == "ext_data_control_manager_v1") globals.ext_manager = name;
  if (kind == "zwlr_data_control_manager_v1") globals.wlr_manager = name;
}
// Removals are ignored: a global already bound keeps its proxy.
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// P is WlrDataControl or ExtDataControl, and every protocol call goes through its table.
template <typename P>
class DataControlOn final : public DataControl {
 public:
  // Takes over `display`, `registry` and the `globals` its listener fills.
  DataControlOn(wl_display* display, wl_registry* registry, std::unique_ptr<Globals> globals,
                std::uint32_t manager_name)
      : display_(display), registry_(registry), globals_(std::move(globals)) {
    // Version 1 of either protocol is all we use: the regular selection.
    seat_ =
        static_cast<wl_seat*>(wl_registry_bind(registry_, globals_->seat, &wl_seat_interface, 1));
    // Both binds happen in the constructor, so the seat and manager names must already be filled
    // by connect()'s first roundtrip.
    manager_ = static_cast<typename P::Manager*>(
        wl_registry_bind(registry_, manager_name, P::manager_interface(), 1));
    // The device listener gets `this`, so the object must stay at one address; connect() builds it
    // on the heap.
    device_ = P::get_device(manager_, seat_);
    P::add_device_listener(device_, &kDeviceListener, this);
  }

  DataControlOn(const DataControlOn&) = delete;
  DataControlOn& operator=(const DataControlOn&) = delete;

  // Children go first: offers, then sources, the device, the manager, the seat and the registry.
  // The display disconnects last because every proxy belongs to it.
  ~DataControlOn() override {
    for (auto& [offer, types] : announced_) P::destroy_offer(offer);
    if (current_ != nullptr) P::destroy_offer(current_);
    for (OwnSource& own : sources_) P::destroy_source(own.source);
    if (device_ != nullptr) P::destroy_device(device_);
    P::destroy_manager(manager_);
    wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }

  const char* protocol() const override { return P::kName; }
  int fd() const override { return wl_display_get_fd(display_); }
  std::uint32_t selection_changes() const override { return changes_; }
  const std::vector<std::string>& offered_types() const override { return current_types_; }

  // Follows libwayland's prepare/read protocol. Events already queued must be dispatched before
  // prepare_read succeeds. Every path that doesn't call read_events must call cancel_read, or the
  // display stays locked for reading.
  bool dispatch(int timeout_ms) override {
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    // A full socket only delays what we send; the reply wait below still works.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      // The read was prepared, so it is released before giving up.
      wl_display_cancel_read(display_);
      return false;
    }
    pollfd connection{fd(), POLLIN, 0};
    int ready = 0;
    // Retries only when a signal interrupts the wait, so a timeout of -1 doesn't return early.
    while ((ready = ::poll(&connection, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    // Events are read only when there is input; after a plain timeout (ready == 0) the read is
    // cancelled and dispatch still returns true.
    if (ready > 0 && (connection.revents & POLLIN) != 0) {
      if (wl_display_read_events(display_) < 0) return false;
    } else {
      wl_display_cancel_read(display_);
      // A poll failure or a hung-up or broken socket is reported as a broken connection.
      if (ready < 0 || (connection.revents & (POLLERR | POLLHUP)) != 0) return false;
    }
    // Runs the listeners for whatever was read, or for nothing after a timeout.
    return wl_display_dispatch_pending(display_) >= 0;
  }

  // With no current offer (no selection, or only our own cleared state), nothing is requested and
  // no pipe is made.
  std::optional<UniqueFd> receive(const std::string& mime_type) override {
    if (current_ == nullptr) return std::nullopt;
    int ends[2];
    // O_CLOEXEC keeps the pipe out of child processes, so a child's copy of the write end can't
    // hold the reader open.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    // The request carries a duplicate of the write end; ours closes here so
    // that the owner's close ends the transfer.
    P::receive(current_, mime_type.c_str(), write_end.get());
    // Flushed at once so the owner gets the request without waiting for the next dispatch; a
    // failed flush isn't reported here.
    wl_display_flush(display_);
    return read_end;
  }

  // After on_finished, device_ is null and the call does nothing, so `send` is dropped and never
  // called.
  void set_selection(const std::vector<std::string>& mime_types, SendFn send) override {
    if (device_ == nullptr) return;
    // emplace_back into a std::list gives `own` a fixed address that the source listener can hold
    // until on_cancelled.
    OwnSource& own =
        sources_.emplace_back(OwnSource{P::create_source(manager_), std::move(send), this});
    for (const std::string& type : mime_types) P::source_offer(own.source, type.c_str());
    P::add_source_listener(own.source, &kSourceListener, &own);
    P::set_selection(device_, own.source);
    wl_display_flush(display_);
  }

 private:
  // A selection we set, alive until the compositor cancels it.
  struct OwnSource {
    // The proxy this entry owns, destroyed in on_cancelled or in the destructor.
    typename P::Source* source;
    SendFn send;
    // Lets the static on_cancelled find the list that must drop this entry.
    DataControlOn* owner;
  };

  // operator[] creates an empty type list, which on_offer fills before the selection event names
  // this offer.
  static void on_data_offer(void* self, typename P::Device*, typename P::Offer* offer) {
    auto* control = static_cast<DataControlOn*>(self);
    control->announced_[offer];
    P::add_offer_listener(offer, &kOfferListener, self);
  }
  // Types for offers not in announced_ (already promoted or destroyed) are dropped.
  static void on_offer(void* self, typename P::Offer* offer, const char* mime_type) {
    auto* control = static_cast<DataControlOn*>(self);
    auto it = control->announced_.find(offer);
    if (it != control->announced_.end()) it->second.emplace_back(mime_type);
  }
  // A null offer means the selection was cleared: current_ becomes null, find misses, and
  // current_types_ stays empty. The previous offer is destroyed first because only one is current
  // at a time.
  static void on_selection(void* self, typename P::Device*, typename P::Offer* offer) {
    auto* control = static_cast<DataControlOn*>(self);
    if (control->current_ != nullptr) P::destroy_offer(control->current_);
    control->current_ = offer;
    control->current_types_.clear();
    if (auto it = control->announced_.find(offer); it != control->announced_.end()) {
      control->current_types_ = std::move(it->second);
      control->announced_.erase(it);
    }
    // After 4294967295 changes the counter wraps to 0 and is set to 1, so a caller's saved value
    // never matches the "no counter" value.
    if (++control->changes_ == 0) control->changes_ = 1;  // 0 would mean "no counter"
  }
  // device_ is set to null so set_selection and the destructor don't use the destroyed proxy.
  static void on_finished(void* self, typename P::Device*) {
    // The seat went away: no selection can be seen or set any more.
    auto* control = static_cast<DataControlOn*>(self);
    P::destroy_device(control->device_);
    control->device_ = nullptr;
  }
  // Primary-selection offers are never kept: each is forgotten and destroyed as it is named. Null
  // means there is none.
  static void on_primary_selection(void* self, typename P::Device*, typename P::Offer* offer) {
    auto* control = static_cast<DataControlOn*>(self);
    if (offer == nullptr) return;
    control->announced_.erase(offer);
    P::destroy_offer(offer);
  }
  // The descriptor goes straight into a UniqueFd, so `send` owns it and closes it when the answer
  // is done or dropped.
  static void on_send(void* data, typename P::Source*, const char* mime_type, int fd) {
    auto* own = static_cast<OwnSource*>(data);
    own->send(mime_type, UniqueFd(fd));
  }
  // The proxy is destroyed first, then the entry is removed from the list, which also frees
  // `send`. Nothing may touch `own` after remove_if.
  static void on_cancelled(void* data, typename P::Source* source) {
    auto* own = static_cast<OwnSource*>(data);
    P::destroy_source(source);
    own->owner->sources_.remove_if([own](const OwnSource& s) { return &s == own; });
  }

  // Brace order must follow the protocol's event order: data_offer, selection, finished,
  // primary_selection.
  static constexpr typename P::DeviceListener kDeviceListener = {on_data_offer, on_selection,
                                                                 on_finished, on_primary_selection};
  static constexpr typename P::SourceListener kSourceListener = {on_send, on_cancelled};
  static constexpr typename P::OfferListener kOfferListener = {on_offer};

  wl_display* display_;
  wl_registry* registry_;
  // Kept alive because the registry listener still writes into it on later announcements.
  std::unique_ptr<Globals> globals_;  // still filled by the registry's listener
  wl_seat* seat_ = nullptr;
  typename P::Manager* manager_ = nullptr;
  typename P::Device* device_ = nullptr;
  // Offers announced but not yet made the selection, with their types.
  std::map<typename P::Offer*, std::vector<std::string>> announced_;
  // Owned here: replaced and destroyed by on_selection, destroyed by the destructor.
  typename P::Offer* current_ = nullptr;
  std::vector<std::string> current_types_;
  std::list<OwnSource> sources_;  // a list: listeners hold pointers into it
  // Stays 0 only until the first selection event, which connect()'s second roundtrip normally
  // delivers.
  std::uint32_t changes_ = 0;
};

}  // namespace

// Returns an object only after two roundtrips: one to learn the globals and one to take in the
// initial selection.
std::unique_ptr<DataControl> DataControl::connect() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // Stops before connecting, because wl_display_connect(nullptr) would fall back to a default
  // socket name.
  if (name == nullptr || *name == '\0') return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  auto globals = std::make_unique<Globals>();
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, globals.get());
  // The roundtrip makes the compositor announce all globals to on_global before the checks below.
  if (wl_display_roundtrip(display) < 0 || globals->seat == 0 ||
      (globals->wlr_manager == 0 && !(kKnowsExt && globals->ext_manager != 0))) {
    // Only the registry and display exist yet; `globals` is freed by its unique_ptr.
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return nullptr;
  }
  std::unique_ptr<DataControl> control;
#ifdef VEMTRA_EXT_DATA_CONTROL
  // The ext manager wins when both are announced; the wlr one is the fallback.
  if (const std::uint32_t ext = globals->ext_manager; ext != 0) {
    control =
        std::make_unique<DataControlOn<ExtDataControl>>(display, registry, std::move(globals), ext);
  }
#endif
  // Reached when ext isn't compiled in or wasn't announced. The check before guarantees
  // wlr_manager is nonzero here.
  if (!control) {
    const std::uint32_t wlr = globals->wlr_manager;
    control =
        std::make_unique<DataControlOn<WlrDataControl>>(display, registry, std::move(globals), wlr);
  }
  // The device announces the current selection at once: take it in, so the
  // first count already describes it.
  if (wl_display_roundtrip(display) < 0) return nullptr;
  // If the roundtrip above failed, `control` was destroyed there and its destructor disconnected
  // the display.
  return control;
}

}  // namespace vemtra::platform
