// The web process's end of the bulk road (see platform/linux/bulk_road.h),
// loaded by the engine into each web process. In the top frame of the app's
// own pages it gives the page `vemtraBulkRoad`:
//   open(ok, no)   maps the memory this page shares with the host; ok() once
//                  it is mapped, no(text) when the host shares none.
//   send(command, headers, bytes, length, ok, no)
//                  copies the first `length` bytes of the Uint8Array `bytes`
//                  into that memory and runs the host command with them as
//                  its body; ok(status, contentType, Uint8Array).
//   capacity       the size of the shared memory.
// Only small messages cross the engine's own road. The page cannot be given
// the shared memory itself: an ArrayBuffer over memory the engine did not
// allocate is refused in a web process (it would have to leave the engine's
// caged heap).
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/bulk_road_protocol.h"

namespace {

using vemtra::platform::kBulkCallMessage;
using vemtra::platform::kBulkCallSignature;
using vemtra::platform::kBulkCapacity;
using vemtra::platform::kBulkOpenMessage;
using vemtra::platform::kBulkReplySignature;

// The app's origin, as the host passes it at start.
std::string app_origin;

struct SharedMemory {
  void* data = nullptr;
  std::size_t size = 0;
  SharedMemory(void* d, std::size_t s) : data(d), size(s) {}
  ~SharedMemory() { munmap(data, size); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
};

// One page's road. Outlives its page while a call or a script still holds
// it: `page` is cleared when the page goes.
struct PageRoad {
  WebKitWebPage* page = nullptr;
  std::unique_ptr<SharedMemory> memory;
};
using RoadRef = std::shared_ptr<PageRoad>;

constexpr char kRoadKey[] = "vemtra-bulk-road";

RoadRef road_of(WebKitWebPage* page) {
  if (auto* held = static_cast<RoadRef*>(g_object_get_data(G_OBJECT(page), kRoadKey))) {
    return *held;
  }
  auto* held = new RoadRef(std::make_shared<PageRoad>());
  (*held)->page = page;
  g_object_set_data_full(G_OBJECT(page), kRoadKey, held, [](gpointer p) {
    auto* road = static_cast<RoadRef*>(p);
    (*road)->page = nullptr;
    delete road;
  });
  return *held;
}

// A JS callback kept across an asynchronous reply.
struct Pending {
  RoadRef road;
  JSCValue* ok;
  JSCValue* no;
  Pending(RoadRef r, JSCValue* o, JSCValue* n)
      : road(std::move(r)), ok(JSC_VALUE(g_object_ref(o))), no(JSC_VALUE(g_object_ref(n))) {}
  ~Pending() {
    g_object_unref(ok);
    g_object_unref(no);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
};

void call_with(JSCValue* function, JSCValue* argument) {
  g_object_unref(jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE));
}

void reject(JSCValue* no, const char* text) {
  JSCValue* error = jsc_value_new_string(jsc_value_get_context(no), text);
  call_with(no, error);
  g_object_unref(error);
}

// Maps the memory the host's reply carries; null when it carries none that fits.
std::unique_ptr<SharedMemory> map_reply(WebKitUserMessage* reply) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  if (fds == nullptr || g_unix_fd_list_get_length(fds) != 1) return nullptr;
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return nullptr;
  struct stat info {};
  void* data = MAP_FAILED;
  if (fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) == kBulkCapacity) {
    data = mmap(nullptr, kBulkCapacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (data == MAP_FAILED) return nullptr;
  return std::make_unique<SharedMemory>(data, kBulkCapacity);
}

// The host's reply to a message sent for `pending`; null, with `pending`
// rejected, when none came.
WebKitUserMessage* reply_of(GObject* page, GAsyncResult* result, const Pending& pending) {
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  if (reply == nullptr) {
    reject(pending.no, error->message);
    g_error_free(error);
  }
  return reply;
}

void on_opened(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  WebKitUserMessage* reply = reply_of(page, result, *pending);
  if (reply == nullptr) return;
  // Two scripts may have asked at once: the first answer is the memory.
  if (!pending->road->memory) pending->road->memory = map_reply(reply);
  g_object_unref(reply);
  if (!pending->road->memory) {
    reject(pending->no, "the host shared no memory");
    return;
  }
  g_object_unref(jsc_value_function_call(pending->ok, G_TYPE_NONE));
}

void road_open(JSCValue* ok, JSCValue* no, gpointer data) {
  const RoadRef& road = *static_cast<RoadRef*>(data);
  if (road->memory) {
    g_object_unref(jsc_value_function_call(ok, G_TYPE_NONE));
    return;
  }
  if (road->page == nullptr) {
    reject(no, "the page has gone");
    return;
  }
  webkit_web_page_send_message_to_view(road->page,
                                       webkit_user_message_new(kBulkOpenMessage, nullptr), nullptr,
                                       on_opened, new Pending(road, ok, no));
}

void on_answered(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  WebKitUserMessage* reply = reply_of(page, result, *pending);
  if (reply == nullptr) return;
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kBulkReplySignature))) {
    g_object_unref(reply);
    reject(pending->no, "the host's answer has the wrong shape");
    return;
  }
  guint32 status = 0;
  const char* type = nullptr;
  GVariant* body = nullptr;
  g_variant_get(parameters, "(u&s@ay)", &status, &type, &body);
  gsize size = 0;
  const void* bytes = g_variant_get_fixed_array(body, &size, 1);
  JSCContext* context = jsc_value_get_context(pending->ok);
  JSCValue* status_value = jsc_value_new_number(context, status);
  JSCValue* type_value = jsc_value_new_string(context, type);
  // Made by the engine: memory of its own is the only kind a web process may
  // hand to scripts.
  JSCValue* body_value = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  if (size > 0) std::memcpy(jsc_value_typed_array_get_data(body_value, nullptr), bytes, size);
  g_variant_unref(body);
  g_object_unref(reply);
  g_object_unref(jsc_value_function_call(pending->ok, JSC_TYPE_VALUE, status_value, JSC_TYPE_VALUE,
                                         type_value, JSC_TYPE_VALUE, body_value, G_TYPE_NONE));
  g_object_unref(status_value);
  g_object_unref(type_value);
  g_object_unref(body_value);
}

void road_send(JSCValue* command, JSCValue* headers, JSCValue* bytes, JSCValue* length,
               JSCValue* ok, JSCValue* no, gpointer data) {
  const RoadRef& road = *static_cast<RoadRef*>(data);
  if (road->page == nullptr) {
    reject(no, "the page has gone");
    return;
  }
  const double size = jsc_value_to_double(length);
  gsize available = 0;
  const void* source = nullptr;
  if (jsc_value_is_typed_array(bytes) &&
      jsc_value_typed_array_get_type(bytes) == JSC_TYPED_ARRAY_UINT8) {
    source = jsc_value_typed_array_get_data(bytes, &available);
  }
  if (!road->memory || !jsc_value_is_string(command) || !jsc_value_is_object(headers) ||
      source == nullptr ||
      !(size >= 0 && size <= static_cast<double>(std::min(available, road->memory->size)))) {
    reject(no, "the bulk road was called wrongly");
    return;
  }
  std::memcpy(road->memory->data, source, static_cast<std::size_t>(size));
  GVariantBuilder fields;
  g_variant_builder_init(&fields, G_VARIANT_TYPE("a{ss}"));
  gchar** names = jsc_value_object_enumerate_properties(headers);
  for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
    JSCValue* value = jsc_value_object_get_property(headers, *name);
    gchar* text = jsc_value_to_string(value);
    g_variant_builder_add(&fields, "{ss}", *name, text);
    g_free(text);
    g_object_unref(value);
  }
  g_strfreev(names);
  gchar* name = jsc_value_to_string(command);
  GVariant* parameters =
      g_variant_new(kBulkCallSignature, name, &fields, static_cast<guint64>(size));
  g_free(name);
  webkit_web_page_send_message_to_view(road->page,
                                       webkit_user_message_new(kBulkCallMessage, parameters),
                                       nullptr, on_answered, new Pending(road, ok, no));
}

JSCValue* new_function(JSCContext* context, const char* name, GCallback callback,
                       const RoadRef& road, guint params) {
  auto destroy = [](gpointer held) { delete static_cast<RoadRef*>(held); };
  if (params == 2) {
    return jsc_value_new_function(context, name, callback, new RoadRef(road), destroy, G_TYPE_NONE,
                                  2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  }
  return jsc_value_new_function(context, name, callback, new RoadRef(road), destroy, G_TYPE_NONE, 6,
                                JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                JSC_TYPE_VALUE, JSC_TYPE_VALUE);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  // Only the app's own documents, never a frame inside them.
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || uri == nullptr ||
      !g_str_has_prefix(uri, (app_origin + "/").c_str())) {
    return;
  }
  const RoadRef road = road_of(page);
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* open = new_function(context, "open", G_CALLBACK(road_open), road, 2);
  JSCValue* send = new_function(context, "send", G_CALLBACK(road_send), road, 6);
  JSCValue* capacity = jsc_value_new_number(context, static_cast<double>(kBulkCapacity));
  jsc_value_object_set_property(object, "open", open);
  jsc_value_object_set_property(object, "send", send);
  jsc_value_object_set_property(object, "capacity", capacity);
  jsc_context_set_value(context, "vemtraBulkRoad", object);
  g_object_unref(capacity);
  g_object_unref(send);
  g_object_unref(open);
  g_object_unref(object);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension*, const GVariant* user_data) {
  GVariant* origin = const_cast<GVariant*>(user_data);
  if (origin == nullptr || !g_variant_is_of_type(origin, G_VARIANT_TYPE_STRING)) return;
  app_origin = g_variant_get_string(origin, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
