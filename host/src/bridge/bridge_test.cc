/*
 * Tests the bridge gate, the reply encoding and ArgReader's secret handling. The gate test feeds
 * built requests to check_bridge_request in a table and compares the chosen BridgeGate. The reply
 * and asset tests inspect status, body, content type and headers. The secret tests check that
 * taken or reply strings are emptied.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "bridge/call_args.h"

namespace vemtra {
namespace {

constexpr const char* kOrigin = "vemtra://localhost";

// The Origin header goes in under the lower-case key that check_bridge_request reads. A nullopt
// origin leaves it out, as a navigation or <img> load does.
platform::BridgeRequest request(const char* method, std::optional<std::string> origin,
                                const char* path = "/save_begin") {
  platform::BridgeRequest r;
  r.method = method;
  r.path = path;
  if (origin) r.headers["origin"] = *origin;
  return r;
}

// Finds the first header with exactly this name, or returns nullopt when there is none.
std::optional<std::string> header(const platform::HttpResponse& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

TEST(BridgeGate, OnlyAPostFromTheAppOriginIsServed) {
  struct Case {
    const char* what;
    platform::BridgeRequest req;
    BridgeGate gate;
  } cases[] = {
      {"own page", request("POST", kOrigin), BridgeGate::kServe},
      {"preflight", request("OPTIONS", kOrigin), BridgeGate::kPreflight},
      // <img> and navigations send a GET without Origin.
      {"GET without origin", request("GET", std::nullopt), BridgeGate::kRefuse},
      {"GET from own page", request("GET", kOrigin), BridgeGate::kRefuse},
      {"POST without origin", request("POST", std::nullopt), BridgeGate::kRefuse},
      {"opaque origin", request("POST", "null"), BridgeGate::kRefuse},
      {"foreign frame", request("POST", "https://evil.example"), BridgeGate::kRefuse},
      {"foreign preflight", request("OPTIONS", "https://evil.example"), BridgeGate::kRefuse},
      {"lookalike origin", request("POST", "vemtra://localhost.evil"), BridgeGate::kRefuse},
      {"trailing slash", request("POST", "vemtra://localhost/"), BridgeGate::kRefuse},
      {"bridge's own origin", request("POST", "vemtra-ipc://localhost"), BridgeGate::kRefuse},
      {"case differs", request("POST", "VEMTRA://localhost"), BridgeGate::kRefuse},
      {"lower-case method", request("post", kOrigin), BridgeGate::kRefuse},
      {"bad name", request("POST", kOrigin, "/../save_begin"), BridgeGate::kRefuse},
      {"empty name", request("POST", kOrigin, "/"), BridgeGate::kRefuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_bridge_request(c.req, kOrigin).gate, c.gate) << c.what;
  }
  // The leading '/' is stripped and the dot is kept in the command name.
  EXPECT_EQ(check_bridge_request(request("POST", kOrigin, "/window.hide"), kOrigin).command,
            "window.hide");
}

TEST(SecretArguments, TakingASecretWipesTheReadersCopy) {
  const std::string body = R"({"account":"e2ee","value":"a long secret value of many characters"})";
  // There is no header map, so body_is_raw sees no content type, and the body is parsed as JSON.
  const CallInput input{nullptr, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}};
  ArgReader args("secret_set", input);
  // secret_text copies the value out and then wipes the held string.
  EXPECT_EQ(args.secret_text("value"), "a long secret value of many characters");
  // The parsed arguments no longer hold it.
  EXPECT_EQ(args.text("value"), "");
  EXPECT_EQ(args.text("account"), "e2ee");
  // A missing optional member gives nullopt and sets no error, as the next line confirms.
  EXPECT_FALSE(args.optional_secret_text("missing").has_value());
  EXPECT_FALSE(args.error().has_value());
}

TEST(SecretArguments, WipeStringsEmptiesEveryTextOfAReply) {
  // The nesting mixes arrays, objects and a number, to show that the recursion reaches every level
  // and leaves non-strings alone.
  nlohmann::json reply = {{"key", "secret"}, {"list", {"one", 2, {{"deep", "two"}}}}};
  wipe_strings(reply);
  EXPECT_EQ(reply, (nlohmann::json{{"key", ""}, {"list", {"", 2, {{"deep", ""}}}}}));
}

TEST(BridgeReplies, SuccessIsJsonFailureIsTextRefusalIsUnreadable) {
  platform::HttpResponse ok = reply_response(nlohmann::json("C:\\x"), kOrigin);
  EXPECT_EQ(ok.status, 200);
  // The backslash is escaped in the JSON body, so C:\x is sent as "C:\\x".
  EXPECT_EQ(ok.body, R"("C:\\x")");
  EXPECT_EQ(header(ok, "Access-Control-Allow-Origin"), kOrigin);

  platform::HttpResponse failed = reply_response(Error{"expected raw bytes"}, kOrigin);
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body, "expected raw bytes");
  EXPECT_EQ(header(failed, "Access-Control-Allow-Origin"), kOrigin);

  // A refusal has no CORS header, unlike the reply above.
  EXPECT_FALSE(header(refusal_response(), "Access-Control-Allow-Origin").has_value());
  EXPECT_EQ(header(preflight_response(kOrigin), "Access-Control-Allow-Headers"),
            "content-type, x-path, x-width, x-height");
}

TEST(BridgeReplies, BinaryResultTravelsAsItsRawBytes) {
  // Bytes that are not UTF-8 and hold a zero: a JSON or text path would mangle them.
  const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x00, 0xff};
  platform::HttpResponse r = reply_response(nlohmann::json::binary(bytes), kOrigin);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/octet-stream");
  EXPECT_EQ(r.body, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kOrigin);
}

TEST(BridgeReplies, InvalidUtf8InAResultIsReplacedNotThrown) {
  platform::HttpResponse r = reply_response(nlohmann::json(std::string("a\xff")), kOrigin);
  // The invalid 0xff byte comes out as the three UTF-8 bytes of U+FFFD.
  EXPECT_EQ(r.body, "\"a\xEF\xBF\xBD\"");
}

TEST(AssetResponses, EveryPageCarriesThePolicy) {
  // Every path, including one not in the table, is expected to answer 200 with the policy header.
  for (const char* path : {"/", "/index.html", "/assets/index.js", "/nowhere"}) {
    platform::HttpResponse r = asset_response(path, "default-src 'self'");
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(header(r, "Content-Security-Policy"), "default-src 'self'") << path;
  }
  EXPECT_EQ(asset_response("/assets/index.js", "x").content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(asset_response("/nowhere", "x").content_type, "text/html; charset=utf-8");
}

}  // namespace
}  // namespace vemtra
