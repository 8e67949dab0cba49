/*
 * Serves the bulk road's two messages for a web view, dispatched by name in serve_bulk_message.
 * The open message makes a sealed, read-only memory file for the view on first use, stores it on
 * the view, and replies with its descriptor. The call message checks the parameter signature and
 * rebuilds a POST bridge request with lower-cased headers and the app's origin. It then copies the
 * body out of that memory and passes the request to the ServeBridge, whose responder sends the
 * reply now or later.
 */
#include "platform/linux/bulk_road.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "platform/linux/bulk_road_protocol.h"
#include "platform/linux/gobject_ptr.h"

namespace vemtra::platform {
namespace {

// One view's memory: read-only here, written by the web process. Sealed so
// that the web process can neither shrink it under the host's reads nor
// grow it.
class SharedMemory {
 public:
  // The steps are: create the memfd, size it to kBulkCapacity, seal its size and its seals, then
  // map it read-only. Any failure closes the descriptor and returns nullptr, so a returned object
  // always owns both a valid descriptor and a valid mapping.
  static std::unique_ptr<SharedMemory> create() {
    const int fd = memfd_create("vemtra-bulk-road", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    void* data = MAP_FAILED;
    // When sizing or sealing fails, data stays MAP_FAILED and the single cleanup below runs.
    if (ftruncate(fd, static_cast<off_t>(kBulkCapacity)) == 0 &&
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
      data = mmap(nullptr, kBulkCapacity, PROT_READ, MAP_SHARED, fd, 0);
    }
    if (data == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    return std::unique_ptr<SharedMemory>(new SharedMemory(fd, static_cast<std::uint8_t*>(data)));
  }
  ~SharedMemory() {
    munmap(data_, kBulkCapacity);
    close(fd_);
  }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  int fd() const { return fd_; }
  const std::uint8_t* data() const { return data_; }

 private:
  SharedMemory(int fd, std::uint8_t* data) : fd_(fd), data_(data) {}
  int fd_;
  std::uint8_t* data_;
};

// Kept on the view, so that it goes with it. A web process that replaces a
// crashed one is handed the same memory.
constexpr char kMemoryKey[] = "vemtra-bulk-road-memory";

// nullptr until open_road has made memory for this view.
SharedMemory* memory_of(WebKitWebView* view) {
  return static_cast<SharedMemory*>(g_object_get_data(G_OBJECT(view), kMemoryKey));
}

// A repeated open, for example from a restarted web process, finds the stored memory and sends a
// descriptor for the same region again.
void open_road(WebKitWebView* view, WebKitUserMessage* message) {
  SharedMemory* memory = memory_of(view);
  if (memory == nullptr) {
    if (std::unique_ptr<SharedMemory> made = SharedMemory::create()) {
      memory = made.release();
      // From here the view owns the memory: the destroy notify deletes it when the data is
      // replaced or the view is finalized.
      g_object_set_data_full(G_OBJECT(view), kMemoryKey, memory,
                             [](gpointer p) { delete static_cast<SharedMemory*>(p); });
    }
  }
  // Without memory the reply carries no descriptor, and the page keeps the scheme.
  GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
  if (memory != nullptr) g_unix_fd_list_append(fds.get(), memory->fd(), nullptr);
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(kBulkOpenMessage, nullptr, fds.get()));
}

// The body is copied into a byte-array variant and passed with "@ay" as a ready-made value, so the
// reply's parameters read (usay).
void send_reply(WebKitUserMessage* message, const HttpResponse& response) {
  GVariant* body =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, response.body.data(), response.body.size(), 1);
  webkit_user_message_send_reply(
      message, webkit_user_message_new(
                   kBulkCallMessage, g_variant_new("(us@ay)", static_cast<guint32>(response.status),
                                                   response.content_type.c_str(), body)));
}

void call_road(WebKitWebView* view, WebKitUserMessage* message, const std::string& app_origin,
               const ServeBridge& serve) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  const SharedMemory* memory = memory_of(view);
  // Parameters are checked before g_variant_get, which needs the exact signature; a mismatch gets
  // a 400 and nothing is read.
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kBulkCallSignature))) {
    send_reply(message, {400, "text/plain; charset=utf-8", {}, "malformed bulk call"});
    return;
  }
  gchar* command = nullptr;
  GVariantIter* headers = nullptr;
  guint64 length = 0;
  g_variant_get(parameters, kBulkCallSignature, &command, &headers, &length);
  BridgeRequest request;
  request.method = "POST";
  // A command "save" becomes the path "/save".
  request.path = std::string("/") + command;
  g_free(command);
  const char* name = nullptr;
  const char* value = nullptr;
  // Names are lower-cased, so a later header that differs only in case overwrites an earlier one.
  while (g_variant_iter_next(headers, "{&s&s}", &name, &value)) {
    gchar* lower = g_ascii_strdown(name, -1);
    request.headers[lower] = value;
    g_free(lower);
  }
  g_variant_iter_free(headers);
  // Only the app's own pages are given the road (see the extension).
  request.headers["origin"] = app_origin;
  // The length is checked against the mapping, so the copy never reads past it; for example, 9 MiB
  // against the 8 MiB capacity is refused.
  if (memory == nullptr || length > kBulkCapacity) {
    send_reply(message, {400, "text/plain; charset=utf-8", {}, "the bulk road is not open"});
    return;
  }
  // Copied out at once: the memory is the page's again as soon as this returns.
  request.body.assign(memory->data(), memory->data() + length);
  // The message gets its own reference, held by a shared pointer, so a responder called after this
  // returns still has a live message to reply to.
  auto pending =
      std::make_shared<GObjectPtr<WebKitUserMessage>>(WEBKIT_USER_MESSAGE(g_object_ref(message)));
  serve(std::move(request),
        [pending](const HttpResponse& response) { send_reply(pending->get(), response); });
}

}  // namespace

std::string bulk_road_extension_dir() {
  // Follows /proc/self/exe, so /opt/x/bin/vemtra gives /opt/x/lib/vemtra; if the link cannot be
  // read, the result is an empty string.
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (program == nullptr) return {};
  gchar* bin = g_path_get_dirname(program);
  gchar* dir = g_build_filename(bin, "..", "lib", "vemtra", nullptr);
  gchar* canonical = g_canonicalize_filename(dir, nullptr);
  std::string result = canonical;
  g_free(canonical);
  g_free(dir);
  g_free(bin);
  g_free(program);
  return result;
}

bool serve_bulk_message(WebKitWebView* view, WebKitUserMessage* message,
                        const std::string& app_origin, const ServeBridge& serve) {
  const std::string name = webkit_user_message_get_name(message);
  if (name == kBulkOpenMessage) {
    open_road(view, message);
    return true;
  }
  if (name == kBulkCallMessage) {
    call_road(view, message, app_origin, serve);
    return true;
  }
  return false;
}

}  // namespace vemtra::platform
