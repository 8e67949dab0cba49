// The gate of the bridge scheme and the encoding of its replies. A request
// is served only when it is a POST whose Origin is exactly the app's own
// origin; everything else is refused before any command runs. Pure.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/status.h"
#include "platform/window.h"

namespace vemtra {

enum class BridgeGate {
  kServe,      // run `command`
  kPreflight,  // a CORS preflight from the app's origin: answer, run nothing
  kRefuse,     // wrong method or origin: answer 403, run nothing
};

struct BridgeDecision {
  BridgeGate gate = BridgeGate::kRefuse;
  std::string command;  // set for kServe
};

BridgeDecision check_bridge_request(const platform::BridgeRequest& request,
                                    std::string_view app_origin);

// A command's answer: 200 with the JSON value (a binary value as its raw
// bytes, typed application/octet-stream), or 400 with the error text as
// UTF-8 plain text.
platform::HttpResponse reply_response(const Result<nlohmann::json>& reply,
                                      std::string_view app_origin);
platform::HttpResponse preflight_response(std::string_view app_origin);
// Carries no CORS header, so a foreign page cannot even read the refusal.
platform::HttpResponse refusal_response();

// The page's assets: the entry for `path` with its content type and the
// content-security policy; 500 when the table is broken.
platform::HttpResponse asset_response(std::string_view path, std::string_view csp);

// json.dump that replaces invalid UTF-8 instead of throwing.
std::string dump_json(const nlohmann::json& value);

}  // namespace vemtra
