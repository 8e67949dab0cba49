#include "platform/linux/scheme_requests.h"

#include <algorithm>
#include <string>

#include "platform/linux/gobject_ptr.h"

namespace vemtra::platform {
namespace {

// The body's length when its stream can tell (the engine hands a body it
// holds in memory as a seekable stream); 0 otherwise.
std::size_t stream_length(GInputStream* stream) {
  if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return 0;
  GSeekable* seekable = G_SEEKABLE(stream);
  const goffset start = g_seekable_tell(seekable);
  if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return 0;
  const goffset end = g_seekable_tell(seekable);
  if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr)) return 0;
  return end > start ? static_cast<std::size_t>(end - start) : 0;
}

// Reads straight into the body's own storage, sized up front when the
// length is known: a chunk of several MiB is neither copied through a small
// buffer nor moved each time the vector grows (fresh pages cost a fault
// each).
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (stream == nullptr) return body;
  body.resize(std::max<std::size_t>(stream_length(stream.get()), std::size_t{64} * 1024));
  std::size_t size = 0;
  for (;;) {
    gssize n = 0;
    if (size < body.size()) {
      n = g_input_stream_read(stream.get(), body.data() + size, body.size() - size, nullptr,
                              nullptr);
    } else {
      // Full: look for more through a small block before growing.
      std::uint8_t more[16 * 1024];
      n = g_input_stream_read(stream.get(), more, sizeof more, nullptr, nullptr);
      if (n > 0) {
        body.resize(body.size() * 2);
        std::copy_n(more, n, body.data() + size);
      }
    }
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  body.resize(size);
  return body;
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, HttpResponse response) {
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> reply(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  g_bytes_unref(bytes);
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Once a response has headers of its own, WebKit reads its type from them
  // alone: without this one a script reaches the page untyped, and under
  // nosniff a worker refuses it.
  if (!response.content_type.empty()) {
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  }
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

BridgeRequest read_bridge_request(WebKitURISchemeRequest* request) {
  BridgeRequest call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  call.path = path ? path : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      gchar* lower = g_ascii_strdown(name, -1);
      call.headers[lower] = value;
      g_free(lower);
    }
  }
  call.body = read_body(request);
  return call;
}

}  // namespace vemtra::platform
