/*
 * Implements the app.*, clipboard.write_* and opener.* handlers. Each reads its arguments or
 * headers, refuses bad input with an error text before touching a service, and passes the
 * service's Status or value through answer or straight into JSON. The image write takes its pixels
 * from the raw body and its size from two headers parsed by dimension; open_url checks the scheme
 * with opener_allows_url before calling the opener.
 */
#include "commands/desktop_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vemtra {
namespace {

using nlohmann::json;

// A header holding 1 to 9 decimal digits.
std::optional<std::uint32_t> dimension(const CallInput& input, const char* name) {
  const std::optional<std::string> v = input.header(name);
  // Nine digits at most keeps the value below 1,000,000,000, which fits a uint32, so stoul cannot
  // overflow and the cast loses no bits; an empty header is refused too.
  if (!v || v->empty() || v->size() > 9) return std::nullopt;
  // isdigit rejects signs and spaces that stoul would otherwise accept: "1" passes, "-1" and " 1"
  // do not.
  if (!std::all_of(v->begin(), v->end(), [](unsigned char ch) { return std::isdigit(ch); })) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoul(*v));
}

}  // namespace

Result<json> handle_app_name(CommandCall& call) { return json(call.services.config->product_name); }

Result<json> handle_app_version(CommandCall& call) { return json(call.services.config->version); }

Result<json> handle_app_identifier(CommandCall& call) {
  return json(call.services.config->identifier);
}

Result<json> handle_app_engine_version(CommandCall& call) {
  return json(call.services.windows->engine_version());
}

Result<json> handle_app_desktop(CommandCall& call) {
  // Without a DesktopFacts service each fact answers null, as a default DesktopFacts leaves all
  // three unset.
  return call.services.desktop ? call.services.desktop->to_json() : DesktopFacts{}.to_json();
}

Result<json> handle_app_quit(CommandCall& call) {
  call.services.windows->quit(0);
  return json(nullptr);
}

Result<json> handle_clipboard_write_text(CommandCall& call) {
  const std::string text = call.args.text("text");
  if (auto error = argument_error(call)) return *error;
  return answer(call.services.clipboard->write_text(text));
}

Result<json> handle_clipboard_write_image(CommandCall& call) {
  // The body check comes first, so a JSON body fails with "expected raw bytes" even when both size
  // headers are present.
  if (!call.input.body_is_raw()) return Error{"expected raw bytes"};
  const std::optional<std::uint32_t> width = dimension(call.input, "x-width");
  const std::optional<std::uint32_t> height = dimension(call.input, "x-height");
  if (!width || !height) return Error{"missing x-width or x-height header"};
  return answer(call.services.clipboard->write_image(*width, *height, call.input.body));
}

Result<json> handle_opener_open_url(CommandCall& call) {
  const std::string url = call.args.text("url");
  if (auto error = argument_error(call)) return *error;
  if (!opener_allows_url(url)) return Error{"not allowed to open this URL: " + url};
  return answer(call.services.opener->open_url(url));
}

Result<json> handle_opener_show_in_folder(CommandCall& call) {
  const std::string path = call.args.text("path");
  if (auto error = argument_error(call)) return *error;
  return answer(call.services.opener->show_in_folder(std::filesystem::path(path)));
}

bool opener_allows_url(std::string_view url) {
  std::string head(url.substr(0, 8));
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return head.starts_with("mailto:") || head.starts_with("tel:") || head.starts_with("http://") ||
         head.starts_with("https://");
}

}  // namespace vemtra
