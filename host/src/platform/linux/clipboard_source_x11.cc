// The watcher's view of the CLIPBOARD selection over a private X11
// connection. XFixes reports every change of owner; counting those reports
// gives the sequence number. PRIMARY (mouse selection) is not watched: only
// explicit copies count.
// Xlib defines a macro named Status: our headers come first.
#include "platform/clipboard_marks.h"
#include "platform/linux/clipboard_backends.h"
#include "platform/linux/clipboard_owner_x11.h"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// clang-format on
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemtra::platform {

namespace {

using Clock = std::chrono::steady_clock;

// An owner that takes longer than this to answer one request (or to send
// the next piece of a long text) is treated as having no text to give.
constexpr auto kReplyTimeout = std::chrono::seconds(1);
// Far beyond any text that could be reported; guards against an owner that
// sends without end.
constexpr std::size_t kLongestRead = std::size_t{64} * 1024 * 1024;

struct XFreeDeleter {
  void operator()(unsigned char* data) const {
    if (data != nullptr) XFree(data);
  }
};
using XData = std::unique_ptr<unsigned char, XFreeDeleter>;

// The content of a window property: bytes for format 8, atoms for format 32.
struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
  std::vector<Atom> atoms;
};

class X11ClipboardSource final : public ClipboardSource {
 public:
  X11ClipboardSource(Display* display, int xfixes_event_base,
                     std::unique_ptr<X11OwnerLookup> owners)
      : display_(display), xfixes_event_base_(xfixes_event_base), owners_(std::move(owners)) {
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 1, 1, 0, 0, 0);
    // PropertyNotify drives the INCR protocol for long texts.
    XSelectInput(display_, window_, PropertyChangeMask);

    std::array<const char*, 5> names = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "INCR",
                                        "VEMTRA_CLIPBOARD_WATCH"};
    std::array<Atom, 5> atoms{};
    XInternAtoms(display_, const_cast<char**>(names.data()), names.size(), False, atoms.data());
    clipboard_ = atoms[0];
    targets_ = atoms[1];
    utf8_string_ = atoms[2];
    incr_ = atoms[3];
    property_ = atoms[4];
    for (std::string_view format : kExcludingFormats) {
      excluding_.push_back(XInternAtom(display_, std::string(format).c_str(), False));
    }
    password_hint_ = XInternAtom(display_, std::string(kPasswordHintFormat).c_str(), False);

    XFixesSelectSelectionInput(display_, window_, clipboard_,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(display_);
  }

  X11ClipboardSource(const X11ClipboardSource&) = delete;
  X11ClipboardSource& operator=(const X11ClipboardSource&) = delete;

  ~X11ClipboardSource() override {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  std::uint32_t sequence_number() override {
    drain_events();
    reported_sequence_ = sequence_;
    return sequence_;
  }

  bool reports_changes() const override { return true; }

  void wait_for_change() override {
    drain_events();
    if (sequence_ != reported_sequence_) return;
    // Nothing but selection changes arrives while no request is pending.
    // A broken connection also ends the wait; the caller's pause between
    // checks keeps that from spinning.
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    while (::poll(&connection, 1, -1) < 0 && errno == EINTR) {
    }
  }

  bool offers_excluded_content() override {
    if (XGetSelectionOwner(display_, clipboard_) == None) return false;
    const std::optional<Property> targets = convert(targets_);
    if (!targets) return false;
    const auto offers = [&](Atom atom) {
      return std::find(targets->atoms.begin(), targets->atoms.end(), atom) != targets->atoms.end();
    };
    if (std::any_of(excluding_.begin(), excluding_.end(), offers)) return true;
    if (!offers(password_hint_)) return false;
    const std::optional<Property> hint = convert(password_hint_);
    return hint && hint->bytes == kPasswordHintSecret;
  }

  bool knows_owners() const override { return owners_ != nullptr; }

  std::vector<std::string> owner_names() override {
    return owners_ ? owners_->owner_names() : std::vector<std::string>{};
  }

  std::optional<std::string> read_text() override {
    if (XGetSelectionOwner(display_, clipboard_) == None) return std::nullopt;
    std::optional<Property> text = convert(utf8_string_);
    // Some owners send their one format whatever was asked for (a picture
    // typed image/png): only a reply typed as text is text.
    if (!text || text->type != utf8_string_ || text->format != 8) return std::nullopt;
    return std::move(text->bytes);
  }

 private:
  void count_change(const XEvent& event) {
    if (event.type != xfixes_event_base_ + XFixesSelectionNotify) return;
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection != clipboard_) return;
    if (++sequence_ == 0) sequence_ = 1;  // 0 would mean "no counter"
  }

  void drain_events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      count_change(event);
    }
  }

  // Waits for the first event that `match` accepts, counting clipboard
  // changes that arrive meanwhile. nullopt when the deadline passes.
  template <typename Match>
  std::optional<XEvent> wait_for(Match match, Clock::time_point deadline) {
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (match(event)) return event;
        count_change(event);
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&connection, 1, static_cast<int>(left.count()));
    }
  }

  bool is_new_value(const XEvent& event) const {
    return event.type == PropertyNotify && event.xproperty.window == window_ &&
           event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue;
  }

  // Reads and deletes our property. nullopt when it is missing or too long.
  std::optional<Property> take_property() {
    Property property;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* raw = nullptr;
    const long longest_in_words = static_cast<long>(kLongestRead / 4);
    if (XGetWindowProperty(display_, window_, property_, 0, longest_in_words, True, AnyPropertyType,
                           &property.type, &property.format, &count, &bytes_after,
                           &raw) != Success) {
      return std::nullopt;
    }
    XData data(raw);
    if (property.type == None || bytes_after > 0) return std::nullopt;
    if (property.format == 8) {
      property.bytes.assign(reinterpret_cast<const char*>(data.get()), count);
    } else if (property.format == 32) {
      // Xlib hands format-32 items over as longs, whatever their wire size.
      const auto* items = reinterpret_cast<const unsigned long*>(data.get());
      property.atoms.assign(items, items + count);
    }
    return property;
  }

  // Asks the owner for `target` and returns what it sent, following the
  // INCR protocol when it sends in pieces.
  std::optional<Property> convert(Atom target) {
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    const std::optional<XEvent> reply = wait_for(
        [&](const XEvent& event) {
          return event.type == SelectionNotify && event.xselection.requestor == window_ &&
                 event.xselection.selection == clipboard_ && event.xselection.target == target;
        },
        Clock::now() + kReplyTimeout);
    if (!reply || reply->xselection.property == None) return std::nullopt;

    std::optional<Property> property = take_property();
    if (!property || property->type != incr_) return property;

    // INCR: deleting the property (done by take_property) asks for the
    // first piece; each piece arrives as a new value and an empty one ends.
    Property whole;
    for (;;) {
      if (!wait_for([&](const XEvent& event) { return is_new_value(event); },
                    Clock::now() + kReplyTimeout)) {
        return std::nullopt;
      }
      std::optional<Property> piece = take_property();
      if (!piece) return std::nullopt;
      if (piece->bytes.empty() && piece->atoms.empty()) return whole;
      whole.type = piece->type;
      whole.format = piece->format;
      if (whole.bytes.size() + piece->bytes.size() > kLongestRead) return std::nullopt;
      whole.bytes += piece->bytes;
      whole.atoms.insert(whole.atoms.end(), piece->atoms.begin(), piece->atoms.end());
    }
  }

  Display* display_;
  int xfixes_event_base_;
  Window window_ = None;
  Atom clipboard_ = None;
  Atom targets_ = None;
  Atom utf8_string_ = None;
  Atom incr_ = None;
  Atom property_ = None;
  std::vector<Atom> excluding_;
  Atom password_hint_ = None;
  std::unique_ptr<X11OwnerLookup> owners_;  // null where owners cannot be told
  std::uint32_t sequence_ = 1;
  std::uint32_t reported_sequence_ = 1;  // what sequence_number() last answered
};

}  // namespace

std::unique_ptr<ClipboardSource> make_x11_clipboard_source(bool owners_visible) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int event_base = 0;
  int error_base = 0;
  int major = 5;
  int minor = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base) ||
      !XFixesQueryVersion(display, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11ClipboardSource>(display, event_base,
                                              owners_visible ? X11OwnerLookup::connect() : nullptr);
}

}  // namespace vemtra::platform
