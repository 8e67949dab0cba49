/*
 * Turns WebView2's questions into fixed answers and builds the scripts the host runs in a page.
 * The permission, menu and failure functions each map an engine enum or name to an answer with no
 * state. RestartGate holds the only state: the time of the last restart it granted. js_string is
 * the single escaping step that both script builders rely on, so any text reaches the page as one
 * string literal.
 */
#include "platform/windows/webview2/page_rules.h"

#include <array>
#include <cstdio>

namespace vemtra::platform::webview2 {

COREWEBVIEW2_PERMISSION_STATE permission_answer(COREWEBVIEW2_PERMISSION_KIND kind) {
  return kind == COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                       : COREWEBVIEW2_PERMISSION_STATE_DENY;
}

bool is_text_editing_item(std::wstring_view name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  if (kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND) return false;
  // Matching is exact and case-sensitive, so "Copy" is not kept. The list is scanned only after
  // the kind check, so submenus and separators never reach it.
  static constexpr std::array<std::wstring_view, 9> kEditing = {
      L"undo",      L"redo",  L"cut",       L"copy", L"paste", L"pasteAndMatchStyle",
      L"selectAll", L"emoji", L"spellCheck"};
  for (std::wstring_view editing : kEditing) {
    if (name == editing) return true;
  }
  return false;
}

ProcessFailure process_failure_action(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return ProcessFailure::kRecreate;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return ProcessFailure::kReload;
    default:
      return ProcessFailure::kIgnore;
  }
}

bool RestartGate::may_restart(std::chrono::steady_clock::time_point now) {
  // The comparison is strict. After a restart at 100 s, 104.999 s is refused and 105 s is allowed.
  // A refused call returns before the assignment below, so the quiet period always runs from the
  // last granted restart.
  if (last_ && now - *last_ < kRestartQuiet) return false;
  last_ = now;
  return true;
}

std::string js_string(std::string_view text) {
  std::string literal = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Cast to unsigned so that bytes from 0x80 up compare as large values and are not mistaken for
    // control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      literal += escaped;
    } else if (c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
      // U+2028 and U+2029 end a line inside a script's source.
      literal += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      // Skips the two continuation bytes of the sequence just escaped.
      i += 2;
    } else {
      // Every other byte passes through unchanged, including the bytes of multi-byte UTF-8
      // characters such as é.
      literal += static_cast<char>(c);
    }
  }
  literal += '"';
  return literal;
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  // The payload is quoted again, so the page receives the JSON as a string. The guard makes the
  // script do nothing when the page has defined no receiver.
  return "window.__vemtraEvent && window.__vemtraEvent(" + js_string(event) + ", " +
         js_string(payload_json) + ");";
}

std::string label_script(std::string_view label) {
  return "window.__vemtraLabel = " + js_string(label) + ";";
}

}  // namespace vemtra::platform::webview2
