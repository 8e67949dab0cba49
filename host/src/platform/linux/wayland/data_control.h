// The clipboard through a compositor's data-control protocol: a Wayland
// connection of its own with one data-control device on the first seat. It
// sees and sets the selection whichever window has the focus, which the
// ordinary Wayland clipboard (focused clients only) cannot.
//
// Not thread-safe: one thread owns an instance, and every callback runs on
// it, from dispatch().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/posix_file.h"

namespace vemtra::platform {

class DataControl {
 public:
  // Called with a media type the selection we set was asked for and the
  // pipe end to write it to; takes over the descriptor.
  using SendFn = std::function<void(const std::string& mime_type, UniqueFd fd)>;

  virtual ~DataControl() = default;

  // Connects to $WAYLAND_DISPLAY and binds ext-data-control-v1 when the
  // compositor offers it (and this build knows it), else
  // wlr-data-control-unstable-v1. nullptr when WAYLAND_DISPLAY is unset,
  // the connection fails, or the compositor offers neither protocol or no seat.
  static std::unique_ptr<DataControl> connect();

  // "ext-data-control-v1" or "wlr-data-control-unstable-v1".
  virtual const char* protocol() const = 0;

  // The connection's descriptor, readable when events wait.
  virtual int fd() const = 0;

  // Sends what is queued, reads what the compositor has sent within
  // `timeout_ms` (-1: wait for something; 0: do not wait) and handles it.
  // False once the connection is broken.
  virtual bool dispatch(int timeout_ms) = 0;

  // Counts every new selection (owner or content), starting at 1, never 0.
  virtual std::uint32_t selection_changes() const = 0;

  // The media types the current selection offers; empty when there is none.
  virtual const std::vector<std::string>& offered_types() const = 0;

  // Asks the current selection's owner for `mime_type`; returns the pipe end
  // its answer arrives on (closed by the owner when done), or nullopt when
  // there is no selection or no pipe.
  virtual std::optional<UniqueFd> receive(const std::string& mime_type) = 0;

  // Takes the selection, offering `mime_types`; `send` answers each request
  // until another program takes it. Sent to the compositor at once.
  virtual void set_selection(const std::vector<std::string>& mime_types, SendFn send) = 0;
};

}  // namespace vemtra::platform
