// What every bridge command is made of: the services it acts on, the call it
// reads its own arguments from, where it runs, and the one encoding of its
// answer as the JSON value (or error text) the Client receives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call_args.h"
#include "clipboard_watch/capture_gate.h"
#include "commands/desktop_facts.h"
#include "commands/viewer_key.h"
#include "common/secret_text.h"
#include "common/status.h"
#include "config/app_config.h"
#include "files/downloads_folder.h"
#include "platform/clipboard.h"
#include "platform/credentials.h"
#include "platform/opener.h"
#include "platform/window.h"

namespace vemtra {

using SleepFn = std::function<void(std::chrono::milliseconds)>;

class NewestPicture;

// Everything the commands act on. Not owned; outlives the dispatcher and
// every worker it starts.
struct HostServices {
  const AppConfig* config = nullptr;
  platform::WindowHost* windows = nullptr;
  platform::CredentialStore* credentials = nullptr;
  platform::ClipboardWriter* clipboard = nullptr;
  platform::Opener* opener = nullptr;
  ViewerKey* viewer_key = nullptr;
  // Starts `work` on a worker thread; fails when no thread can be started.
  std::function<Status(std::function<void()> work)> spawn;
  SleepFn sleep;
  // Where the save commands and download_file write.
  DownloadsFolder downloads_folder;
  // Kept up to date by the app; read on the main loop.
  const DesktopFacts* desktop = nullptr;
  // The copied picture the page may fetch; main loop only.
  NewestPicture* pictures = nullptr;
  // What the clipboard watcher may read; null: the Client's word is dropped.
  CaptureGate* capture_gate = nullptr;
  // Replaces the tray icon's tooltip; unset where no tray exists.
  std::function<void(const std::string& text)> set_tray_tooltip;
};

// One call as its handler sees it.
struct CommandCall {
  ArgReader& args;         // the JSON arguments; its first problem is the call's error
  const CallInput& input;  // headers and the raw body
  const HostServices& services;
  std::uint64_t caller_id = 0;  // the window the call came from
  // That window on the main loop; null on a worker, which never touches a
  // window itself.
  platform::Window* caller = nullptr;
};

enum class RunsOn {
  kMainLoop,   // answers before dispatch returns
  kWorker,     // runs on a worker of its own and answers later
  kSaveQueue,  // a worker too, but only after every earlier save has finished
};

// A handler reads its own arguments and answers the call's result.
using Handler = std::function<Result<nlohmann::json>(CommandCall&)>;

struct Command {
  std::string_view name;
  RunsOn runs_on;
  Handler handler;
};

// The answers' encoding: nothing becomes null, a text a string, a missing
// text null; a failure carries its error text.
inline Result<nlohmann::json> answer(const Status& status) {
  if (!status.ok()) return status.error();
  return nlohmann::json(nullptr);
}

inline nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// The reply's copy of a secret is wiped once the reply is sent (wipe_strings).
inline nlohmann::json text_or_null(const std::optional<SecretText>& text) {
  return text ? nlohmann::json(std::string(text->view())) : nlohmann::json(nullptr);
}

inline Result<nlohmann::json> answer(const Result<std::optional<SecretText>>& result) {
  if (!result.ok()) return result.error();
  return text_or_null(result.value());
}

inline Result<nlohmann::json> answer(const Result<std::optional<std::string>>& result) {
  if (!result.ok()) return result.error();
  return text_or_null(result.value());
}

template <typename T>
Result<nlohmann::json> answer(const Result<T>& result) {
  if (!result.ok()) return result.error();
  return nlohmann::json(result.value());
}

// The argument reader's first problem as the call's failure, else nullopt.
inline std::optional<Error> argument_error(const CommandCall& call) {
  if (!call.args.error()) return std::nullopt;
  return Error{*call.args.error()};
}

}  // namespace vemtra
