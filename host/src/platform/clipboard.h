// The system clipboard, split by thread: the watcher thread reads through a
// ClipboardSource, the UI thread writes through a ClipboardWriter. Reading is
// never offered to the Client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/status.h"

namespace vemtra::platform {

// Offered, without data, beside every picture this program puts on the
// clipboard: the watcher leaves its own copies alone by it, since the PNG a
// system serves back is a re-encoding of the pixels that were written.
inline constexpr const char* kOwnCopyType = "application/x-vemtra-own-copy";

// What read_picture() found on the clipboard.
struct ClipboardPicture {
  enum class Kind {
    kNone,      // no image/png offered, no owner, or it did not answer in time
    kPng,       // `png` holds the bytes the owner sent as image/png
    kTooLarge,  // the owner sent more than the limit; `size` is how much
    kOwn,       // put there by this program (offers kOwnCopyType); not read
  };
  Kind kind = Kind::kNone;
  std::string png;
  std::uint64_t size = 0;  // bytes the owner sent (kPng, kTooLarge)
};

// Reads the clipboard for the watcher. Owns its own connection to the display
// server, so it may be used only by the one thread that created it (or that it
// was handed to before first use).
class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;

  // A counter that moves whenever the clipboard's owner or content changes.
  // Returns 0 when the system offers no such counter; callers then treat
  // every check as a possible change.
  virtual std::uint32_t sequence_number() = 0;

  // Whether the system tells this source of each change as it happens
  // (XFixes selection events, a data-control offer, a clipboard listener
  // window). The watcher then sleeps in wait_for_change() and reads the
  // clipboard as soon as a burst of changes settles; a source that answers
  // false is polled every 400 ms instead.
  virtual bool reports_changes() const { return false; }

  // For a source that reports changes: blocks until the sequence number may
  // have moved since it was last read, so an idle watcher does not wake at
  // all; a broken connection to the system also ends the wait. Others
  // return at once.
  virtual void wait_for_change() {}

  // True when the current owner marks its content as not to be monitored
  // with one of the marks of clipboard_marks.h.
  virtual bool offers_excluded_content() = 0;

  // Whether owner_names() can name the program behind a copy here. False
  // where the system hides it (a Wayland compositor's data-control
  // protocol, or X11 under a Wayland compositor, where copies of Wayland
  // programs all seem to come from the compositor).
  virtual bool knows_owners() const { return false; }

  // The names the program that owns the clipboard goes by, the one to show
  // first: its window class, then its executable's and its process's names.
  // Empty when there is no owner or it cannot be told. Asks no content of
  // the owner.
  virtual std::vector<std::string> owner_names() { return {}; }

  // The bytes the clipboard's owner offers as UTF-8 text (not checked: any
  // program can own the clipboard), or nullopt when it holds no text (only a
  // picture or files, no owner) or the owner did not answer in time.
  virtual std::optional<std::string> read_text() = 0;

  // The picture the owner offers as image/png, when it offers at most
  // `longest` bytes; more is drained and dropped, so the owner's transfer
  // ends cleanly, and answered as kTooLarge. The bytes are not checked. A
  // source that reads no pictures answers kNone.
  virtual ClipboardPicture read_picture(std::size_t longest) {
    (void)longest;
    return {};
  }
};

// Linux: a Wayland connection of its own with a data-control device where
// the compositor offers one, else an X11 connection with an XFixes selection
// counter. Returns nullptr when neither can be opened.
std::unique_ptr<ClipboardSource> make_clipboard_source();

// Writes to the clipboard on behalf of the Client. UI thread only: the
// written content is served from the UI thread's main loop.
class ClipboardWriter {
 public:
  virtual ~ClipboardWriter() = default;

  // Puts `utf8` on the clipboard as text. Fails with a text naming the cause.
  virtual Status write_text(const std::string& utf8) = 0;

  // Puts a picture on the clipboard.
  // REQUIRES: rgba.size() == width * height * 4 (8-bit RGBA, rows top down,
  //           no padding); checked, a mismatch fails.
  virtual Status write_image(std::uint32_t width, std::uint32_t height,
                             std::span<const std::uint8_t> rgba) = 0;
};

// Linux: the same protocol as make_clipboard_source(): data-control, else
// the GTK clipboard. REQUIRES: GTK initialised, called on the UI thread.
std::unique_ptr<ClipboardWriter> make_clipboard_writer();

}  // namespace vemtra::platform
