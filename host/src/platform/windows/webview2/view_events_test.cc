// The window host's answers to the web view's events, driven through fakes
// of the WebView2 objects: the bridge reaching the real dispatcher, the
// asset scheme's real answers, navigation, new windows and permissions.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/bridge.h"
#include "bridge/navigation_policy.h"
#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "config/assets.h"
#include "platform/dummy/fake_window.h"
#include "platform/windows/webview2/testing/fake_event_args.h"
#include "platform/windows/webview2/view_events.h"

namespace vemtra::platform::webview2 {
namespace {

using testing::FakeEnvironment;
using testing::FakeNavigationArgs;
using testing::FakeNewWindowArgs;
using testing::FakePermissionArgs;
using testing::FakeRequest;
using testing::FakeResourceArgs;
using windows::ComPtr;
using windows::make_com;
using Headers = std::vector<std::pair<std::wstring, std::wstring>>;

// The application's side as the program wires it: the bridge's gate in
// front of the real dispatcher, the built-in assets under the policy, the
// load rule. It also keeps each bridge request it saw and, when asked to,
// holds the answer back as a slow command would.
class AppSide final : public WebHandler {
 public:
  // config_ and viewer_key_ are declared before dispatcher_, so both are constructed before
  // services hands their addresses to the Dispatcher. Moving dispatcher_ above them would pass
  // pointers to objects not yet built.
  AppSide() : config_(build_app_config().value()), dispatcher_(services(config_, viewer_key_)) {}

  HttpResponse serve_asset(std::string_view path) override {
    return asset_response(path, config_.content_security_policy);
  }
  void handle_bridge(Window& caller, BridgeRequest request, Responder respond) override {
    // Recorded before the gate, so seen also counts requests the gate refuses. The only requests
    // missing from it are those stopped in answer_resource_request itself.
    seen.push_back(request);
    if (hold_answers) {
      // Keeps the responder without calling it, as a slow command would. The test calls it later
      // to finish the request.
      held.push_back(std::move(respond));
      return;
    }
    // The gate is checked in a fixed order: refusal first, then preflight, and only then dispatch.
    const BridgeDecision decision = check_bridge_request(request, config_.app_origin());
    if (decision.gate == BridgeGate::kRefuse) return respond(refusal_response());
    if (decision.gate == BridgeGate::kPreflight)
      return respond(preflight_response(config_.app_origin()));
    // Headers and body are moved into the call data. The reply is turned into an HTTP answer
    // carrying the app origin.
    dispatcher_.dispatch(
        decision.command, caller, CallData{std::move(request.headers), std::move(request.body)},
        [respond, origin = config_.app_origin()](const Result<nlohmann::json>& reply) {
          respond(reply_response(reply, origin));
        });
  }
  bool on_close_requested(Window&) override { return true; }
  void on_focus_changed(Window&, bool) override {}
  // Uses the program's own load rule, so the decision tests check real navigation and new-window
  // policy.
  bool accepts_load(const LoadRequest& load) override {
    return window_accepts_load(load, config_.app_origin());
  }

  const AppConfig& config() const { return config_; }

  // The viewer key is all the commands these tests call need.
  static HostServices services(const AppConfig& config, ViewerKey& viewer_key) {
    HostServices needed;
    needed.config = &config;
    needed.viewer_key = &viewer_key;
    return needed;
  }

  std::vector<BridgeRequest> seen;
  bool hold_answers = false;
  std::vector<Responder> held;

 private:
  AppConfig config_;
  ViewerKey viewer_key_;
  Dispatcher dispatcher_;
};

class ViewEvents : public ::testing::Test {
 protected:
  // Sends one request through answer_resource_request from the main window
  // (or from a web view of no window) and answers its arguments.
  ComPtr<FakeResourceArgs> send(const std::wstring& method, const std::wstring& uri,
                                Headers headers = {}, std::string body = {},
                                bool from_window = true) {
    auto args = make_com<FakeResourceArgs>(
        make_com<FakeRequest>(method, uri, std::move(headers), std::move(body)));
    // Uses "vemtra" as the app scheme and "vemtra-ipc" as the bridge scheme, matching the URIs the
    // tests build. from_window false passes a null caller.
    const HRESULT result =
        answer_resource_request(app_, {"vemtra", "vemtra-ipc"}, from_window ? &window_ : nullptr,
                                environment_.get(), args.get());
    // Every path these tests take returns S_OK, including refusals and requests left to the
    // engine.
    EXPECT_EQ(result, S_OK);
    return args;
  }
  ComPtr<FakeResourceArgs> call(const std::string& command, const std::string& json) {
    // Builds a request as the app's page makes it: a POST carrying the app origin and a JSON
    // content type.
    return send(L"POST", L"vemtra-ipc://localhost/" + windows::widen(command),
                {{L"Origin", L"vemtra://localhost"}, {L"Content-Type", L"application/json"}}, json);
  }

  AppSide app_;
  FakeWindow window_{1, [] {
                       WindowOptions main;
                       main.label = "main";
                       return main;
                     }()};
  ComPtr<FakeEnvironment> environment_ = make_com<FakeEnvironment>();
};

bool has_header(const std::string& block, const std::string& line) {
  // Both the block and the sought line are wrapped in CRLF, so only a whole line matches.
  // "Content-Type: text/plain" does not match a block holding "Content-Type: text/plain;
  // charset=utf-8".
  return ("\r\n" + block + "\r\n").find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST_F(ViewEvents, ABridgeCallReachesTheDispatcherAndItsAnswerComesBack) {
  auto set = call("viewer_key_set", R"({"value":"k\u00e9y"})");
  ASSERT_NE(set->response(), nullptr);
  EXPECT_EQ(set->response()->status, 200);
  EXPECT_EQ(set->response()->reason, "OK");
  EXPECT_EQ(set->response()->body, "null");
  EXPECT_TRUE(
      has_header(set->response()->headers, "Access-Control-Allow-Origin: vemtra://localhost"))
      << set->response()->headers;
  // A single answered call must complete its deferral exactly once.
  EXPECT_EQ(set->completions, 1) << "the deferral is completed once";

  ASSERT_EQ(app_.seen.size(), 1u);
  EXPECT_EQ(app_.seen[0].method, "POST");
  EXPECT_EQ(app_.seen[0].path, "/viewer_key_set");
  // The header was sent as "Origin" and is found under its lower-case name.
  EXPECT_EQ(app_.seen[0].header("origin"), "vemtra://localhost") << "names arrive in lower case";
  EXPECT_EQ(app_.seen[0].header("content-type"), "application/json");

  // Round trip: the key stored by the first call comes back as a JSON string in UTF-8.
  auto get = call("viewer_key_get", "{}");
  ASSERT_NE(get->response(), nullptr);
  EXPECT_EQ(get->response()->body, "\"k\xC3\xA9y\"");

  // A number where the key's text belongs gives 400 with a plain-text message that names the
  // field.
  auto bad = call("viewer_key_set", R"({"value":7})");
  ASSERT_NE(bad->response(), nullptr);
  EXPECT_EQ(bad->response()->status, 400);
  EXPECT_EQ(bad->response()->reason, "Bad Request");
  EXPECT_TRUE(has_header(bad->response()->headers, "Content-Type: text/plain; charset=utf-8"));
  EXPECT_NE(bad->response()->body.find("value"), std::string::npos) << bad->response()->body;
}

TEST_F(ViewEvents, RequestsOutsideTheGateAreRefusedBeforeAnyCommand) {
  struct Case {
    const char* fault;
    std::wstring method;
    Headers headers;
    bool from_window;
    int status;
  };
  // Six cases. Only the preflight passes the gate, answered with 204.
  const Case cases[] = {
      {"a load without Origin (a navigation, an <img>)", L"POST", {}, true, 403},
      {"a foreign page", L"POST", {{L"Origin", L"https://evil.example"}}, true, 403},
      {"an opaque origin", L"POST", {{L"Origin", L"null"}}, true, 403},
      {"a GET from the app", L"GET", {{L"Origin", L"vemtra://localhost"}}, true, 403},
      {"a web view of no window", L"POST", {{L"Origin", L"vemtra://localhost"}}, false, 403},
      {"a preflight from the app", L"OPTIONS", {{L"Origin", L"vemtra://localhost"}}, true, 204},
  };
  for (const Case& c : cases) {
    // Every case tries to set the key, so any that got through would show in the final get.
    auto args = send(c.method, L"vemtra-ipc://localhost/viewer_key_set", c.headers,
                     R"({"value":"stolen"})", c.from_window);
    ASSERT_NE(args->response(), nullptr) << c.fault;
    EXPECT_EQ(args->response()->status, c.status) << c.fault;
    if (c.status == 403) {
      EXPECT_EQ(args->response()->body, "forbidden") << c.fault;
      // Refusals carry no Access-Control-Allow-Origin header for the app origin.
      EXPECT_FALSE(
          has_header(args->response()->headers, "Access-Control-Allow-Origin: vemtra://localhost"))
          << c.fault;
    }
  }
  // Six requests are sent and five reach AppSide. The one from no window is refused in
  // answer_resource_request before handle_bridge.
  EXPECT_EQ(app_.seen.size(), 5u) << "the request of no window never reached the application";
  auto get = call("viewer_key_get", "{}");
  ASSERT_NE(get->response(), nullptr);
  EXPECT_EQ(get->response()->body, "null") << "no refused call set the key";
}

TEST_F(ViewEvents, ARawBodyArrivesWholeAndTheAnswerWaitsForItsCommand) {
  // Larger than the first read's buffer, with every byte value.
  std::string body(200 * 1024 + 7, '\0');
  // i * 31 truncated to a byte: 31 is odd, so every 256 consecutive values of i cover all 256 byte
  // values.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31);
  app_.hold_answers = true;
  // The query and fragment are stripped, so the path arrives as "/save_append". The
  // percent-encoded header value passes through unchanged.
  auto args = send(L"POST", L"vemtra-ipc://localhost/save_append?ignored#too",
                   {{L"Origin", L"vemtra://localhost"}, {L"X-Path", L"C%3A%5Cf.part"}}, body);
  ASSERT_EQ(app_.seen.size(), 1u);
  EXPECT_EQ(app_.seen[0].path, "/save_append");
  EXPECT_EQ(app_.seen[0].header("x-path"), "C%3A%5Cf.part");
  // Compared byte by byte as unsigned values, since the body is stored as uint8_t.
  EXPECT_TRUE(std::equal(body.begin(), body.end(), app_.seen[0].body.begin(),
                         app_.seen[0].body.end(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  EXPECT_EQ(args->response(), nullptr) << "no answer before the command ends";
  EXPECT_EQ(args->completions, 0);

  ASSERT_EQ(app_.held.size(), 1u);
  // Calling the held responder sets the response and completes the deferral once.
  app_.held[0](HttpResponse{200, "application/json", {}, "null"});
  ASSERT_NE(args->response(), nullptr);
  EXPECT_EQ(args->response()->body, "null");
  EXPECT_EQ(args->completions, 1);
}

TEST_F(ViewEvents, TheAppSchemeServesTheBuiltInAssetsUnderThePolicy) {
  const EmbeddedAsset* script = nullptr;
  // Keeps the last .js asset in the list.
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (asset.path.ends_with(".js")) script = &asset;
  }
  ASSERT_NE(script, nullptr);
  struct Case {
    std::wstring uri;
    const EmbeddedAsset* asset;  // nullptr: the document
  };
  // The first four cases all get the document: the bare origin, an upper-case scheme, a query, and
  // an unknown path.
  const Case cases[] = {
      {L"vemtra://localhost/index.html", nullptr},
      {L"vemtra://localhost", nullptr},
      {L"VEMTRA://localhost/index.html?restarted", nullptr},
      {L"vemtra://localhost/no/such/page", nullptr},
      {L"vemtra://localhost" + windows::widen(script->path), script},
  };
  const EmbeddedAsset* document = resolve_asset(embedded_assets(), "/index.html");
  ASSERT_NE(document, nullptr);
  for (const Case& c : cases) {
    const std::string uri = windows::narrow(c.uri);
    auto args = send(L"GET", c.uri);
    ASSERT_NE(args->response(), nullptr) << uri;
    const auto* response = args->response();
    const EmbeddedAsset& expected = c.asset ? *c.asset : *document;
    EXPECT_EQ(response->status, 200) << uri;
    // The body must equal the asset's decompressed bytes.
    EXPECT_EQ(response->body, decompress_asset(expected).value()) << uri;
    EXPECT_TRUE(
        has_header(response->headers, "Content-Type: " + std::string(expected.content_type)))
        << uri << "\n"
        << response->headers;
    EXPECT_TRUE(has_header(response->headers,
                           "Content-Security-Policy: " + app_.config().content_security_policy))
        << uri;
    EXPECT_TRUE(has_header(response->headers, "X-Content-Type-Options: nosniff")) << uri;
  }
  // App-scheme requests are answered by serve_asset alone.
  EXPECT_TRUE(app_.seen.empty()) << "assets never reach the bridge";

  auto other = send(L"GET", L"https://example.com/");
  // No response is set, so the engine loads it itself.
  EXPECT_EQ(other->response(), nullptr) << "other schemes are the engine's";
}

TEST(ViewDecisions, NavigationStaysOnTheAppsPages) {
  AppSide app;
  struct Case {
    const wchar_t* uri;
    bool main_frame;
    bool cancelled;
  };
  // about:blank is cancelled in the main frame but allowed in a frame. A bridge URI is cancelled
  // as a navigation.
  const Case cases[] = {
      {L"vemtra://localhost/index.html", true, false},
      {L"vemtra://localhost/index.html?restarted", true, false},
      {L"https://evil.example/", true, true},
      {L"about:blank", true, true},
      {L"vemtra-ipc://localhost/viewer_key_get", true, true},
      {L"file:///C:/Users/", true, true},
      {L"about:blank", false, false},
      {L"https://evil.example/", false, true},
      {L"javascript:alert(1)", false, true},
  };
  for (const Case& c : cases) {
    auto args = make_com<FakeNavigationArgs>(c.uri);
    EXPECT_EQ(decide_navigation(app, args.get(), c.main_frame), S_OK);
    EXPECT_EQ(args->cancelled, c.cancelled)
        << windows::narrow(c.uri) << (c.main_frame ? " (main frame)" : " (frame)");
  }
}

TEST(ViewDecisions, NoPageOpensAWindow) {
  AppSide app;
  // Even the app's own page and an empty URI are handled without opening a window.
  for (const wchar_t* uri : {L"vemtra://localhost/index.html", L"https://example.com/", L""}) {
    auto args = make_com<FakeNewWindowArgs>(uri);
    EXPECT_EQ(decide_new_window(app, args.get()), S_OK);
    EXPECT_TRUE(args->handled) << windows::narrow(uri);
    EXPECT_FALSE(args->new_window_set) << windows::narrow(uri);
  }
}

TEST(ViewDecisions, PermissionsAreDeniedButAutoplayWithoutAsking) {
  // Covers every kind from UNKNOWN_PERMISSION to WINDOW_MANAGEMENT. Only autoplay is allowed.
  for (int kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
       kind <= COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT; ++kind) {
    auto args = make_com<FakePermissionArgs>(static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind));
    EXPECT_EQ(decide_permission(args.get()), S_OK);
    const auto expected = kind == COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY
                              ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                              : COREWEBVIEW2_PERMISSION_STATE_DENY;
    EXPECT_EQ(args->state, expected) << "permission kind " << kind;
  }
  // A kind newer than this program: denied, never left to the user.
  auto unknown = make_com<FakePermissionArgs>(static_cast<COREWEBVIEW2_PERMISSION_KIND>(99));
  // A value outside the enumeration still ends in DENY.
  decide_permission(unknown.get());
  EXPECT_EQ(unknown->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
}

}  // namespace
}  // namespace vemtra::platform::webview2
