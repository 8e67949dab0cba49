// The platform operations the Client may call. Everything a window may do to
// itself is here except showing, moving and resizing it (resizing goes
// through resize_window); nothing reads the clipboard.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "commands/dispatcher.h"

namespace vemtra {
namespace {

using nlohmann::json;
using platform::Window;

// What one op needs, built per call in run_platform_op; all members are references, so an OpCall
// lives no longer than that call.
struct OpCall {
  ArgReader& args;
  Window& caller;
  const CallInput& input;
  const HostServices& s;
};

using Op = std::function<Result<json>(OpCall&)>;

// Turns a typed platform result into the JSON reply, passing its error on unchanged.
template <typename T>
Result<json> to_json(const Result<T>& r) {
  if (!r.ok()) return r.error();
  return json(r.value());
}

// A successful Status becomes JSON null, so every action op replies null.
Result<json> to_json(const Status& s) {
  if (!s.ok()) return s.error();
  return json(nullptr);
}

json size_of(const platform::Rect& r) { return {{"width", r.width}, {"height", r.height}}; }

// The window named by the optional `label` argument, else the caller.
Result<Window*> target_window(OpCall& c) {
  // A label of the wrong type fails as an argument error before any lookup; an unknown label fails
  // with its name.
  std::optional<std::string> label = c.args.optional_text("label");
  if (c.args.error()) return Error{*c.args.error()};
  if (!label) return &c.caller;
  Window* w = c.s.windows->find_window(*label);
  if (w == nullptr) return Error{"no window labelled " + *label};
  return w;
}

// A window operation without further arguments.
Op on_window(std::function<Result<json>(Window&)> act) {
  // The window is resolved per call, so each op built here can act on the caller or on any
  // labelled window.
  return [act = std::move(act)](OpCall& c) -> Result<json> {
    Result<Window*> w = target_window(c);
    if (!w.ok()) return w.error();
    return act(*w.value());
  };
}

// Wraps a zero-argument Window getter; its value goes out as JSON, so T must be convertible by
// nlohmann::json.
template <typename T>
Op query(Result<T> (Window::*method)()) {
  return on_window([method](Window& w) { return to_json((w.*method)()); });
}

// Lets one rect getter serve several ops by choosing the JSON shape: outer_rect feeds both
// outer_size and outer_position.
Op rect_query(Result<platform::Rect> (Window::*method)(), json (*shape)(const platform::Rect&)) {
  return on_window([method, shape](Window& w) -> Result<json> {
    Result<platform::Rect> r = (w.*method)();
    if (!r.ok()) return r.error();
    return shape(r.value());
  });
}

Op action(Status (Window::*method)()) {
  return on_window([method](Window& w) { return to_json((w.*method)()); });
}

Result<json> create_viewer(OpCall& c) {
  const std::string title = c.args.text("title");
  if (c.args.error()) return Error{*c.args.error()};
  // The label comes from viewer_window_options, not from the caller, so a second call while that
  // window exists fails instead of creating a duplicate.
  const platform::WindowOptions opts = viewer_window_options(title);
  if (c.s.windows->find_window(opts.label) != nullptr) {
    return Error{"a window labelled " + opts.label + " already exists"};
  }
  Result<Window*> created = c.s.windows->create_window(opts);
  if (!created.ok()) return created.error();
  return json(nullptr);
}

Result<json> write_image(OpCall& c) {
  // The pixels travel as the raw body; their size as headers.
  auto dimension = [&c](const char* name) -> std::optional<std::uint32_t> {
    const std::optional<std::string> v = c.input.header(name);
    if (!v || v->empty() || v->size() > 9) return std::nullopt;
    if (!std::all_of(v->begin(), v->end(), [](unsigned char ch) { return std::isdigit(ch); })) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(*v));
  };
  // The raw-body check comes before the headers, so a JSON body fails as expected raw bytes even
  // when both headers are set.
  if (!c.input.body_is_raw()) return Error{"expected raw bytes"};
  const std::optional<std::uint32_t> width = dimension("x-width");
  const std::optional<std::uint32_t> height = dimension("x-height");
  if (!width || !height) return Error{"missing x-width or x-height header"};
  return to_json(c.s.clipboard->write_image(*width, *height, c.input.body));
}

// Built once; each entry reads its own arguments from the OpCall, and names not listed fall
// through to nullopt in run_platform_op.
const std::map<std::string_view, Op>& ops() {
  static const std::map<std::string_view, Op> table = {
      {"app.name", [](OpCall& c) -> Result<json> { return json(c.s.config->product_name); }},
      {"app.version", [](OpCall& c) -> Result<json> { return json(c.s.config->version); }},
      {"app.identifier", [](OpCall& c) -> Result<json> { return json(c.s.config->identifier); }},
      {"app.engine_version",
       [](OpCall& c) -> Result<json> { return json(c.s.windows->engine_version()); }},

      {"window.labels",
       [](OpCall& c) -> Result<json> {
         json labels = json::array();
         // Labels in the order windows() lists them.
         for (Window* w : c.s.windows->windows()) labels.push_back(w->label());
         return labels;
       }},
      {"window.is_visible", query(&Window::is_visible)},
      {"window.is_minimized", query(&Window::is_minimized)},
      {"window.is_maximized", query(&Window::is_maximized)},
      {"window.is_focused", query(&Window::is_focused)},
      {"window.is_resizable", query(&Window::is_resizable)},
      {"window.scale_factor", query(&Window::scale_factor)},
      {"window.title", query(&Window::title)},
      {"window.inner_size", rect_query(&Window::inner_rect, size_of)},
      {"window.outer_size", rect_query(&Window::outer_rect, size_of)},
      {"window.outer_position", rect_query(&Window::outer_rect,
                                           [](const platform::Rect& r) {
                                             return json{{"x", r.x}, {"y", r.y}};
                                           })},
      {"window.work_area", on_window([](Window& w) -> Result<json> {
         Result<std::optional<platform::Rect>> r = w.work_area();
         if (!r.ok()) return r.error();
         if (!r.value()) return json(nullptr);
         const platform::Rect& a = *r.value();
         return json{{"x", a.x}, {"y", a.y}, {"width", a.width}, {"height", a.height}};
       })},

      {"window.close", action(&Window::request_close)},
      {"window.hide", action(&Window::hide)},
      {"window.minimize", action(&Window::minimize)},
      {"window.unminimize", action(&Window::unminimize)},
      {"window.set_focus", action(&Window::set_focus)},
      {"window.start_dragging", action(&Window::start_dragging)},
      {"window.toggle_maximize", action(&Window::toggle_maximize)},
      {"window.set_title",
       [](OpCall& c) -> Result<json> {
         // Window and title are both read before either is checked, so an argument error in label
         // or title is reported ahead of an unknown label.
         Result<Window*> w = target_window(c);
         const std::string title = c.args.text("title");
         if (c.args.error()) return Error{*c.args.error()};
         if (!w.ok()) return w.error();
         return to_json(w.value()->set_title(title));
       }},
      {"window.create_viewer", create_viewer},

      {"clipboard.write_text",
       [](OpCall& c) -> Result<json> {
         const std::string text = c.args.text("text");
         if (c.args.error()) return Error{*c.args.error()};
         return to_json(c.s.clipboard->write_text(text));
       }},
      {"clipboard.write_image", write_image},

      {"opener.open_url",
       [](OpCall& c) -> Result<json> {
         const std::string url = c.args.text("url");
         if (c.args.error()) return Error{*c.args.error()};
         // The scheme check runs before the opener, so only mailto, tel, http and https URLs ever
         // reach it.
         if (!opener_allows_url(url)) return Error{"not allowed to open this URL: " + url};
         return to_json(c.s.opener->open_url(url));
       }},
      {"opener.show_in_folder",
       [](OpCall& c) -> Result<json> {
         const std::string path = c.args.text("path");
         if (c.args.error()) return Error{*c.args.error()};
         // The path text goes to the opener unchanged as a filesystem path; no existence check
         // happens here.
         return to_json(c.s.opener->show_in_folder(std::filesystem::path(path)));
       }},
  };
  return table;
}

}  // namespace

bool opener_allows_url(std::string_view url) {
  std::string head(url.substr(0, 8));
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return head.starts_with("mailto:") || head.starts_with("tel:") || head.starts_with("http://") ||
         head.starts_with("https://");
}

std::optional<Result<json>> run_platform_op(std::string_view name, Window& caller,
                                            const CallInput& input, const HostServices& services) {
  auto it = ops().find(name);
  if (it == ops().end()) return std::nullopt;
  // One reader per call, bound to the op name so its errors can name the command.
  ArgReader args(name, input);
  OpCall call{args, caller, input, services};
  // Op failures come back as an error Result inside the optional; nullopt means only that the name
  // is not a platform op.
  return it->second(call);
}

}  // namespace vemtra
