/*
 * Gates bridge requests and builds every HTTP reply. check_bridge_request turns a request into a
 * BridgeDecision, refusing by default. Command results go through reply_response. Command replies
 * and preflights echo the app origin in CORS headers, while refusals carry none. asset_response
 * serves the embedded page table under a content-security policy.
 */
#include "bridge/bridge.h"

#include "config/assets.h"

namespace vemtra {
namespace {

// The request headers a preflight allows; the test checks this exact string.
constexpr std::string_view kAllowedHeaders = "content-type, x-path, x-width, x-height";

bool is_command_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Only lower-case letters, digits, '_' and '.' pass. So "window.hide" is a name, while
    // "../save_begin" fails on its '/'. An empty name fails at the check above.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void add_cors(platform::HttpResponse& response, std::string_view app_origin) {
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
  response.headers.emplace_back("Vary", "Origin");
}

}  // namespace

BridgeDecision check_bridge_request(const platform::BridgeRequest& request,
                                    std::string_view app_origin) {
  // Navigations and <img> loads carry no Origin; a foreign frame carries its
  // own; an opaque one says "null". None of them may reach a command.
  const std::optional<std::string> origin = request.header("origin");
  if (!origin || *origin != app_origin) return {};
  // A preflight is answered only after the origin matched, so a foreign OPTIONS is refused.
  if (request.method == "OPTIONS") return {BridgeGate::kPreflight, {}};
  // The method compare is case-sensitive: "post" is refused.
  if (request.method != "POST") return {};
  std::string_view name = request.path;
  // Only one leading '/' is stripped. A path of "/" leaves an empty name, which is refused.
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (!is_command_name(name)) return {};
  return {BridgeGate::kServe, std::string(name)};
}

std::string dump_json(const nlohmann::json& value) {
  // An indent of -1 gives compact output. ensure_ascii=false keeps UTF-8 bytes as they are.
  // replace puts U+FFFD in place of invalid bytes instead of throwing, so "a\xff" becomes "a"
  // followed by EF BF BD.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

platform::HttpResponse reply_response(const Result<nlohmann::json>& reply,
                                      std::string_view app_origin) {
  platform::HttpResponse response;
  // The binary test comes first; otherwise dump_json would write the bytes out as a JSON
  // structure.
  if (reply.ok() && reply.value().is_binary()) {
    const nlohmann::json::binary_t& bytes = reply.value().get_binary();
    response.status = 200;
    response.content_type = "application/octet-stream";
    response.body.assign(bytes.begin(), bytes.end());
  } else if (reply.ok()) {
    response.status = 200;
    response.content_type = "application/json";
    response.body = dump_json(reply.value());
  } else {
    response.status = 400;
    response.content_type = "text/plain; charset=utf-8";
    response.body = reply.error().message;
  }
  // Successes and failures both carry the CORS header, so the page can read a 400's error text.
  add_cors(response, app_origin);
  return response;
}

platform::HttpResponse preflight_response(std::string_view app_origin) {
  platform::HttpResponse response;
  response.status = 204;
  add_cors(response, app_origin);
  response.headers.emplace_back("Access-Control-Allow-Methods", "POST");
  response.headers.emplace_back("Access-Control-Allow-Headers", std::string(kAllowedHeaders));
  response.headers.emplace_back("Access-Control-Max-Age", "600");
  return response;
}

platform::HttpResponse refusal_response() {
  platform::HttpResponse response;
  response.status = 403;
  response.content_type = "text/plain; charset=utf-8";
  response.body = "forbidden";
  return response;
}

platform::HttpResponse asset_response(std::string_view path, std::string_view csp) {
  platform::HttpResponse response;
  // Set before the lookup, so the 500 reply also carries the policy and nosniff.
  response.headers.emplace_back("Content-Security-Policy", std::string(csp));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  const EmbeddedAsset* asset = resolve_asset(embedded_assets(), path);
  Result<std::string> bytes =
      asset ? decompress_asset(*asset) : Result<std::string>(Error{"no document"});
  if (!bytes.ok()) {
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body = bytes.error().message;
    return response;
  }
  response.status = 200;
  // asset is non-null here, because bytes can only be ok when an asset was found.
  response.content_type = std::string(asset->content_type);
  response.body = std::move(bytes.value());
  return response;
}

}  // namespace vemtra
