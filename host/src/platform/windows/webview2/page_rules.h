// What a window's page may do beyond its document, as WebView2 asks it: the
// permissions granted, the context menu's items, the reaction to a failed
// engine process, and the scripts the host runs in the page. Pure.
#pragma once

#include <windows.h>
// After windows.h:
#include <WebView2.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vemtra::platform::webview2 {

// Granted: autoplay alone, so a player the user opened plays at once. The
// rest (camera, microphone, location, notifications, clipboard reading,
// file system, fonts, MIDI, window placement, repeated downloads) is denied
// without asking the user: the Client needs none of it.
COREWEBVIEW2_PERMISSION_STATE permission_answer(COREWEBVIEW2_PERMISSION_KIND kind);

// True for the items of the engine's menu that edit text in a field (undo,
// redo, cut, copy, paste, paste as plain text, select all, emoji, spelling
// suggestions), named as the engine names them; false for the rest (links,
// pictures, media, saving, printing, navigation, the inspector, separators
// and submenus, custom and extension items).
bool is_text_editing_item(std::wstring_view name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind);

enum class ProcessFailure {
  kIgnore,    // the engine recovers on its own (GPU, utility, a frame's process)
  kReload,    // the page's process ended or hangs: load the page again
  kRecreate,  // the browser process ended: every web view is gone
};
ProcessFailure process_failure_action(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// A page process that fails this soon after a restart would only fail
// again (a page that crashes at once): it is not restarted then.
inline constexpr std::chrono::seconds kRestartQuiet{5};

// Remembers the last restart of one window's page.
class RestartGate {
 public:
  // True, and remembers `now`, when a restart now is not too soon after the
  // last one.
  bool may_restart(std::chrono::steady_clock::time_point now);

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// The query a page is loaded again with after its process ended, so the
// Client can say why the window started over (see client/ui/restart_notice.ts).
inline constexpr std::string_view kRestartedQuery = "?restarted";

// `text` as a JavaScript string literal in double quotes.
std::string js_string(std::string_view text);

// The script that hands an event to the page's receiver (see
// client/host/events.ts); payload_json is a JSON text, passed as a string.
std::string event_script(std::string_view event, std::string_view payload_json);

// The script that tells every document of a window its label before any
// script of its own runs.
std::string label_script(std::string_view label);

}  // namespace vemtra::platform::webview2
