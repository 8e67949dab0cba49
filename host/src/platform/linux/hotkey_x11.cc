// The global shortcut on X11: a passive key grab on the root window, once for
// each combination of the lock modifiers (NumLock, CapsLock) that would
// otherwise hide the key press from the grab.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib defines Status as a macro; ours is vemtra::Status.
#undef Status

#include <array>
#include <string>

#include "platform/linux/hotkey_backends.h"

namespace vemtra::platform {
namespace {

// Mod2Mask is used as NumLock and LockMask as CapsLock. A control+shift shortcut is grabbed four
// times: alone, with Mod2, with Lock, and with both.
constexpr std::array<unsigned, 4> kLockVariants = {0, Mod2Mask, LockMask, Mod2Mask | LockMask};
// Modifiers that make a press a different combination.
constexpr unsigned kSignificant = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

class X11Hotkey final : public Hotkey {
 public:
  X11Hotkey(Display* display, ::Window root, KeyCode code, unsigned modifiers,
            std::function<void()> on_press)
      : display_(display),
        root_(root),
        code_(code),
        modifiers_(modifiers),
        on_press_(std::move(on_press)) {}

  ~X11Hotkey() override {
    // The filter is removed before the ungrab, so no event reaches a half-destroyed object.
    gdk_window_remove_filter(gdk_get_default_root_window(), filter, this);
    ungrab();
  }

  // Fails with the X server's error text.
  Status grab() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    // XGrabKey reports errors asynchronously. XSync inside the trap makes them arrive before the
    // pop, so one failed variant is seen here.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : kLockVariants) {
      XGrabKey(display_, code_, modifiers_ | lock, root_, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display_, False);
    const int error = gdk_x11_display_error_trap_pop(gdk_display);
    if (error != 0) {
      // Releases whichever variants did succeed, so a failed grab leaves no partial grab behind.
      // The filter is added only on success.
      ungrab();
      char text[256] = {};
      XGetErrorText(display_, error, text, sizeof text);
      return Error{text};
    }
    gdk_window_add_filter(gdk_get_default_root_window(), filter, this);
    return {};
  }

 private:
  void ungrab() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : kLockVariants) XUngrabKey(display_, code_, modifiers_ | lock, root_);
    XSync(display_, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer self) {
    auto* hotkey = static_cast<X11Hotkey*>(self);
    const XEvent* event = static_cast<const XEvent*>(native);
    if (event->type != KeyPress || event->xkey.keycode != hotkey->code_) return GDK_FILTER_CONTINUE;
    // Masking with kSignificant ignores the lock bits, matching all four grabs. A matched press is
    // removed so GDK does not handle it further.
    if ((event->xkey.state & kSignificant) != hotkey->modifiers_) return GDK_FILTER_CONTINUE;
    hotkey->on_press_();
    return GDK_FILTER_REMOVE;
  }

  Display* display_;
  ::Window root_;
  KeyCode code_;
  unsigned modifiers_;
  std::function<void()> on_press_;
};

}  // namespace

Result<std::unique_ptr<Hotkey>> grab_x11_hotkey(const Shortcut& shortcut,
                                                std::function<void()> on_press) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
    return Error{"no X11 display"};
  }
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const std::string key(1, static_cast<char>(shortcut.key));
  // The one character is looked up as a keysym name, for example "v". Code 0 means either the name
  // is unknown or no key produces it.
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
  if (code == 0) return Error{"the key " + key + " is not on this keyboard"};
  unsigned modifiers = 0;
  if (shortcut.control) modifiers |= ControlMask;
  if (shortcut.shift) modifiers |= ShiftMask;
  if (shortcut.alt) modifiers |= Mod1Mask;
  auto hotkey = std::make_unique<X11Hotkey>(display, DefaultRootWindow(display), code, modifiers,
                                            std::move(on_press));
  Status grabbed = hotkey->grab();
  if (!grabbed.ok()) return grabbed.error();
  return std::unique_ptr<Hotkey>(std::move(hotkey));
}

}  // namespace vemtra::platform
