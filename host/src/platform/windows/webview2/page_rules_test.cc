// The pure rules of the WebView2 window host: the schemes' requests and
// answers, the scripts run in the page, the context menu, process failures
// and the frame.
#include "platform/windows/webview2/page_rules.h"

#include <gtest/gtest.h>

#include "platform/windows/webview2/frame_geometry.h"
#include "platform/windows/webview2/scheme_answers.h"

namespace vemtra::platform::webview2 {
namespace {

// Checks scheme_target with app scheme "vemtra" and bridge scheme "vemtra-ipc". It covers
// case-insensitive matching, stripping of query and fragment, near-miss prefixes, and a
// single-slash separator.
TEST(SchemeAnswers, RequestsAreSortedByScheme) {
  struct Case {
    const char* uri;
    SchemeKind kind;
    const char* path;
  };
  const Case cases[] = {
      {"vemtra://localhost/index.html", SchemeKind::kApp, "/index.html"},
      {"vemtra://localhost", SchemeKind::kApp, "/"},
      {"Vemtra://localhost/a/b.js?v=1#top", SchemeKind::kApp, "/a/b.js"},
      {"vemtra-ipc://localhost/save_append", SchemeKind::kBridge, "/save_append"},
      // A prefix of the other scheme's name is not that scheme.
      {"vemtra-ipcx://localhost/x", SchemeKind::kOther, ""},
      {"vemtrax://localhost/x", SchemeKind::kOther, ""},
      {"https://vemtra://localhost/", SchemeKind::kOther, ""},
      {"vemtra:/localhost/index.html", SchemeKind::kOther, ""},
  };
  for (const Case& c : cases) {
    // The schemes are passed as app, then bridge; scheme_target tries them in that order.
    const SchemeTarget target = scheme_target(c.uri, "vemtra", "vemtra-ipc");
    EXPECT_EQ(target.kind, c.kind) << c.uri;
    EXPECT_EQ(target.path, c.path) << c.uri;
  }
}

// Checks that CR or LF in a name or a value drops the whole header, that Content-Type comes first,
// and that no CRLF follows the last line.
TEST(SchemeAnswers, HeaderBlockStartsWithTheTypeAndKeepsLinesWhole) {
  const HttpResponse response{200,
                              "text/html",
                              {{"Content-Security-Policy", "default-src 'self'"},
                               {"X-Evil", "a\r\nSet-Cookie: b"},
                               {"X-Bad\nName", "c"},
                               {"Vary", "Origin"}},
                              ""};
  EXPECT_EQ(header_block(response),
            "Content-Type: text/html\r\nContent-Security-Policy: default-src 'self'\r\n"
            "Vary: Origin");
  // An empty content type adds no Content-Type line, so the block starts with the first header.
  EXPECT_EQ(header_block(HttpResponse{204, "", {{"A", "1"}}, ""}), "A: 1");
  EXPECT_EQ(reason_phrase(403), "Forbidden");
  // 299 is missing from reason_phrase's table and so gets "".
  EXPECT_EQ(reason_phrase(299), "");
}

TEST(PageRules, ScriptsCarryAnyTextAsOneStringLiteral) {
  struct Case {
    const char* text;
    const char* literal;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {R"({"a":"b\"c"})", R"("{\"a\":\"b\\\"c\"}")"},
      {"line\nbreak\ttab\x01", R"("line\u000abreak\u0009tab\u0001")"},
      {"back\\slash", R"("back\\slash")"},
      {"</script>", R"("</script>")"},
      // U+2028 and U+2029 end a line inside a script; other text stays UTF-8.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c \xC3\xA9",
       "\"a\\u2028b\\u2029c \xC3\xA9\""},
  };
  for (const Case& c : cases) EXPECT_EQ(js_string(c.text), c.literal) << c.text;

  // The JSON text "hi" is wrapped in a second literal, so its own quotes arrive escaped.
  EXPECT_EQ(event_script("clipboard-text", R"("hi")"),
            R"(window.__vemtraEvent && window.__vemtraEvent("clipboard-text", "\"hi\"");)");
  EXPECT_EQ(label_script("main"), R"(window.__vemtraLabel = "main";)");
}

// Checks which context-menu items a text field keeps: only command items whose names appear
// exactly in the editing list.
TEST(PageRules, FieldsKeepOnlyTheTextEditingItems) {
  const auto command = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  struct Case {
    const wchar_t* name;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind;
    bool kept;
  };
  // Submenu and separator items are refused on their kind alone, whatever their name.
  const Case cases[] = {
      {L"cut", command, true},
      {L"copy", command, true},
      {L"paste", command, true},
      {L"pasteAndMatchStyle", command, true},
      {L"selectAll", command, true},
      {L"undo", command, true},
      {L"emoji", command, true},
      {L"spellCheck", command, true},
      {L"openLinkInNewWindow", command, false},
      {L"copyLinkLocation", command, false},
      {L"saveImageAs", command, false},
      {L"saveAs", command, false},
      {L"print", command, false},
      {L"reload", command, false},
      {L"inspectElement", command, false},
      {L"custom", command, false},
      {L"Copy", command, false},  // names are exact
      {L"writingDirection", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU, false},
      {L"", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, false},
  };
  for (const Case& c : cases) {
    // The kind is streamed as an int so that a failure shows which kind of item it was.
    EXPECT_EQ(is_text_editing_item(c.name, c.kind), c.kept) << static_cast<int>(c.kind);
  }
}

// Checks how each process-failure kind maps to an action, and the restart gate's timing.
TEST(PageRules, FailedProcessesAndTheRestartGate) {
  EXPECT_EQ(process_failure_action(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),
            ProcessFailure::kReload);
  EXPECT_EQ(process_failure_action(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
            ProcessFailure::kReload);
  EXPECT_EQ(process_failure_action(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED),
            ProcessFailure::kRecreate);
  // GPU and frame-process failures fall through to the default, so they are ignored.
  EXPECT_EQ(process_failure_action(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED),
            ProcessFailure::kIgnore);
  EXPECT_EQ(process_failure_action(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED),
            ProcessFailure::kIgnore);

  using std::chrono::milliseconds;
  // A default time point serves as a fixed epoch, so the gate is driven by set times, not the real
  // clock.
  const std::chrono::steady_clock::time_point start{};
  RestartGate gate;
  // The first call always passes, because no earlier restart is remembered.
  EXPECT_TRUE(gate.may_restart(start + milliseconds(100'000)));
  // 4.999 s after the restart at 100 s falls inside the 5 s quiet period.
  EXPECT_FALSE(gate.may_restart(start + milliseconds(104'999))) << "a crash loop stops";
  // Exactly 5 s after 100 s passes, because the check is strict. The refused call at 104.999 s
  // left the remembered time at 100 s.
  EXPECT_TRUE(gate.may_restart(start + milliseconds(105'000)))
      << "measured from the last restart, not from the refused one";
  // 4 s after the restart granted at 105 s is refused.
  EXPECT_FALSE(gate.may_restart(start + milliseconds(109'000)));
}

TEST(FrameGeometry, TheClientAreaKeepsOnlyTheFrameItNeeds) {
  const Insets system{8, 31, 8, 8};  // sides and a title bar
  // A fixed window keeps none of the frame.
  EXPECT_EQ(client_insets(false, false, system), (Insets{0, 0, 0, 0}));
  // A resizable window keeps the 8-pixel sides and bottom and drops the 31-pixel title bar.
  EXPECT_EQ(client_insets(true, false, system), (Insets{8, 0, 8, 8}));
  // A maximised window takes the bottom's 8 pixels for the top as well.
  EXPECT_EQ(client_insets(true, true, system), (Insets{8, 8, 8, 8}));

  const Rect area{0, 0, 1920, 1040};
  // x = (1920 − 520) / 2 = 700 and y = (1040 − 300) / 2 = 370.
  EXPECT_EQ(centered(520, 300, area), (Rect{700, 370, 520, 300}));
  // x = −1280 + (1280 − 520) / 2 = −900 and y = 40 + (984 − 300) / 2 = 382.
  EXPECT_EQ(centered(520, 300, Rect{-1280, 40, 1280, 984}), (Rect{-900, 382, 520, 300}))
      << "a monitor left of the primary one";
  // 1920 − 2000 is negative, so the clamp places x at the area's left edge, 0, while y is still
  // centred.
  EXPECT_EQ(centered(2000, 300, area), (Rect{0, 370, 2000, 300})) << "wider than the area";
  // 440 × 1.5 is exactly 660, so rounding changes nothing.
  EXPECT_EQ(physical(440, 1.5), 660);
  // 300 × 1.25 is exactly 375.
  EXPECT_EQ(physical(300, 1.25), 375);
}

}  // namespace
}  // namespace vemtra::platform::webview2
