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
constexpr std::size_t kLongestRead = std::size_t{64} << 20;
// No owner may drip one transfer (or one that is drained after the limit)
// for longer than this; a local X server moves kLongestRead well within it.
constexpr auto kLongestTransfer = std::chrono::seconds(10);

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
  std::uint64_t unread = 0;  // bytes left behind by a read cut at its limit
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

    std::array<const char*, 7> names = {
        "CLIPBOARD", "TARGETS",   "UTF8_STRING", "INCR", "VEMTRA_CLIPBOARD_WATCH",
        "image/png", kOwnCopyType};
    std::array<Atom, 7> atoms{};
    XInternAtoms(display_, const_cast<char**>(names.data()), names.size(), False, atoms.data());
    clipboard_ = atoms[0];
    targets_ = atoms[1];
    utf8_string_ = atoms[2];
    incr_ = atoms[3];
    property_ = atoms[4];
    png_ = atoms[5];
    own_copy_ = atoms[6];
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
    const std::optional<std::vector<Atom>> targets = offered_targets();
    if (!targets) return false;
    const auto offered = [&](Atom atom) { return offers(*targets, atom); };
    if (std::any_of(excluding_.begin(), excluding_.end(), offered)) return true;
    if (!offered(password_hint_)) return false;
    const std::optional<Property> hint = convert(password_hint_).property;
    return hint && hint->bytes == kPasswordHintSecret;
  }

  bool knows_owners() const override { return owners_ != nullptr; }

  std::vector<std::string> owner_names() override {
    return owners_ ? owners_->owner_names() : std::vector<std::string>{};
  }

  std::optional<std::string> read_text() override {
    if (XGetSelectionOwner(display_, clipboard_) == None) return std::nullopt;
    std::optional<Property> text = convert(utf8_string_).property;
    // Some owners send their one format whatever was asked for (a picture
    // typed image/png): only a reply typed as text is text.
    if (!text || text->type != utf8_string_ || text->format != 8) return std::nullopt;
    return std::move(text->bytes);
  }

  ClipboardPicture read_picture(std::size_t longest) override {
    const std::optional<std::vector<Atom>> targets = offered_targets();
    if (!targets) return {};
    if (offers(*targets, own_copy_))
      return {.kind = ClipboardPicture::Kind::kOwn, .png = {}, .size = 0};
    if (!offers(*targets, png_)) return {};
    Transfer png = convert(png_, longest);
    if (png.too_large)
      return {.kind = ClipboardPicture::Kind::kTooLarge, .png = {}, .size = png.size};
    if (!png.property || png.property->format != 8) return {};
    const std::uint64_t size = png.property->bytes.size();
    return {
        .kind = ClipboardPicture::Kind::kPng, .png = std::move(png.property->bytes), .size = size};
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

  // What one conversion brought: the property, or nothing when the owner
  // failed or sent more than the limit (`too_large`, with `size` the bytes
  // it sent in all).
  struct Transfer {
    std::optional<Property> property;
    bool too_large = false;
    std::uint64_t size = 0;
  };

  static bool offers(const std::vector<Atom>& targets, Atom atom) {
    return std::find(targets.begin(), targets.end(), atom) != targets.end();
  }

  // The owner's TARGETS; nullopt when there is no owner or it did not answer.
  std::optional<std::vector<Atom>> offered_targets() {
    if (XGetSelectionOwner(display_, clipboard_) == None) return std::nullopt;
    std::optional<Property> targets = convert(targets_).property;
    if (!targets) return std::nullopt;
    return std::move(targets->atoms);
  }

  // Reads and deletes our property. nullopt when it is missing; `too_large`
  // when it holds more than `longest` bytes.
  std::optional<Property> take_property(std::size_t longest, bool& too_large) {
    Property property;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* raw = nullptr;
    const long longest_in_words = static_cast<long>(longest / 4 + 1);
    if (XGetWindowProperty(display_, window_, property_, 0, longest_in_words, False,
                           AnyPropertyType, &property.type, &property.format, &count, &bytes_after,
                           &raw) != Success) {
      return std::nullopt;
    }
    XData data(raw);
    XDeleteProperty(display_, window_, property_);
    if (property.type == None) return std::nullopt;
    if (property.format == 8) {
      property.bytes.assign(reinterpret_cast<const char*>(data.get()), count);
    } else if (property.format == 32) {
      // Xlib hands format-32 items over as longs, whatever their wire size.
      const auto* items = reinterpret_cast<const unsigned long*>(data.get());
      property.atoms.assign(items, items + count);
    }
    property.unread = bytes_after;
    too_large = bytes_after > 0 || property.bytes.size() > longest;
    return property;
  }

  // Asks the owner for `target` and returns what it sent, following the
  // INCR protocol when it sends in pieces. Content longer than `longest` is
  // drained to its end (an owner left in the middle of a transfer would
  // send its next piece into the next one) and dropped.
  Transfer convert(Atom target, std::size_t longest = kLongestRead) {
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    const std::optional<XEvent> reply = wait_for(
        [&](const XEvent& event) {
          return event.type == SelectionNotify && event.xselection.requestor == window_ &&
                 event.xselection.selection == clipboard_ && event.xselection.target == target;
        },
        Clock::now() + kReplyTimeout);
    if (!reply || reply->xselection.property == None) return {};

    Transfer transfer;
    transfer.property = take_property(longest, transfer.too_large);
    if (!transfer.property) return {};
    if (transfer.property->type != incr_) {
      transfer.size = transfer.property->bytes.size() + transfer.property->unread;
      if (transfer.too_large) transfer.property.reset();
      return transfer;
    }

    // INCR: deleting the property (done by take_property) asks for the
    // first piece; each piece arrives as a new value and an empty one ends.
    Property whole;
    const Clock::time_point end = Clock::now() + kLongestTransfer;
    for (;;) {
      if (!wait_for([&](const XEvent& event) { return is_new_value(event); },
                    std::min(end, Clock::now() + kReplyTimeout))) {
        return {};
      }
      bool piece_too_large = false;
      std::optional<Property> piece = take_property(kLongestRead, piece_too_large);
      if (!piece || piece_too_large) return {};
      if (piece->bytes.empty() && piece->atoms.empty()) break;
      transfer.size += piece->bytes.size();
      if (transfer.size > longest) transfer.too_large = true;
      if (transfer.too_large) continue;
      whole.type = piece->type;
      whole.format = piece->format;
      whole.bytes += piece->bytes;
      whole.atoms.insert(whole.atoms.end(), piece->atoms.begin(), piece->atoms.end());
    }
    if (transfer.too_large) {
      transfer.property.reset();
    } else {
      transfer.property = std::move(whole);
    }
    return transfer;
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
  Atom png_ = None;
  Atom own_copy_ = None;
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
