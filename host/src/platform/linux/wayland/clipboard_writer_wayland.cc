// The Client's clipboard writes through a data-control device, served from
// the UI thread's main loop like GTK serves its own: each request is a pipe
// written without blocking, as fast as its reader takes it.
#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/clipboard_backends.h"
#include "platform/linux/wayland/data_control.h"

namespace vemtra::platform {
namespace {

const std::vector<std::string> kTextTypes = {"text/plain;charset=utf-8", "text/plain",
                                             "UTF8_STRING", "STRING", "TEXT"};
const std::vector<std::string> kPictureTypes = {"image/png", kOwnCopyType};

// One answer in flight: removed from the main loop when all is written or
// the reader went away.
struct Transfer {
  UniqueFd pipe;
  std::shared_ptr<const std::string> content;
  std::size_t written = 0;

  // Writes what the pipe takes now. True while more is left to write.
  bool write_some() {
    while (written < content->size()) {
      const ssize_t n = ::write(pipe.get(), content->data() + written, content->size() - written);
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      written += static_cast<std::size_t>(n);
    }
    return false;
  }
};

void serve(std::shared_ptr<const std::string> content, UniqueFd pipe) {
  const int flags = ::fcntl(pipe.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pipe.get(), F_SETFL, flags | O_NONBLOCK) < 0) return;
  auto transfer = std::make_unique<Transfer>(Transfer{std::move(pipe), std::move(content)});
  if (!transfer->write_some()) return;
  const int fd = transfer->pipe.get();
  g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP),
      [](gint, GIOCondition, gpointer data) -> gboolean {
        return static_cast<Transfer*>(data)->write_some() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      transfer.release(), [](gpointer data) { delete static_cast<Transfer*>(data); });
}

class WaylandClipboardWriter final : public ClipboardWriter {
 public:
  explicit WaylandClipboardWriter(std::unique_ptr<DataControl> control)
      : control_(std::move(control)) {
    watch_ = g_unix_fd_add(
        control_->fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP),
        [](gint, GIOCondition, gpointer self) -> gboolean {
          auto* writer = static_cast<WaylandClipboardWriter*>(self);
          if (writer->control_->dispatch(0)) return G_SOURCE_CONTINUE;
          writer->watch_ = 0;  // the compositor is gone: nothing more to serve
          return G_SOURCE_REMOVE;
        },
        this);
  }

  WaylandClipboardWriter(const WaylandClipboardWriter&) = delete;
  WaylandClipboardWriter& operator=(const WaylandClipboardWriter&) = delete;

  ~WaylandClipboardWriter() override {
    if (watch_ != 0) g_source_remove(watch_);
  }

  Status write_text(const std::string& utf8) override {
    offer(kTextTypes, std::make_shared<const std::string>(utf8));
    return {};
  }

  Status write_image(std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> rgba) override {
    Result<GObjectPtr<GdkPixbuf>> pixbuf = pixbuf_from_rgba(width, height, rgba);
    if (!pixbuf.ok()) return pixbuf.error();
    gchar* png = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.value().get(), &png, &size, "png", nullptr, nullptr)) {
      return Error{"the image could not be made"};
    }
    auto content = std::make_shared<const std::string>(png, size);
    g_free(png);
    offer(kPictureTypes, std::move(content));
    return {};
  }

 private:
  void offer(const std::vector<std::string>& types, std::shared_ptr<const std::string> content) {
    control_->set_selection(types,
                            [content = std::move(content)](const std::string&, UniqueFd pipe) {
                              serve(content, std::move(pipe));
                            });
  }

  std::unique_ptr<DataControl> control_;
  guint watch_ = 0;
};

}  // namespace

std::unique_ptr<ClipboardWriter> make_data_control_clipboard_writer() {
  std::unique_ptr<DataControl> control = DataControl::connect();
  if (!control) return nullptr;
  // A reader that closes its end early must cost that one transfer, not the
  // process.
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<WaylandClipboardWriter>(std::move(control));
}

}  // namespace vemtra::platform
