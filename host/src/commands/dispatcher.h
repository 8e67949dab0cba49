// The one dispatcher of bridge calls: the eleven host commands and the
// platform operations the Client is permitted. Nothing else can be called.
#pragma once

#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/call_args.h"
#include "commands/resize_window.h"
#include "commands/viewer_key.h"
#include "common/status.h"
#include "config/app_config.h"
#include "files/downloads_folder.h"
#include "platform/clipboard.h"
#include "platform/credentials.h"
#include "platform/opener.h"
#include "platform/window.h"

namespace vemtra {

// A call's answer: a JSON value, or the error text the Client receives.
using Reply = std::function<void(Result<nlohmann::json>)>;

// Everything the commands act on. Not owned; outlives the dispatcher.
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
};

class Dispatcher {
 public:
  explicit Dispatcher(HostServices services) : s_(std::move(services)) {}

  // UI thread. `reply` runs exactly once on the UI thread: before dispatch
  // returns for every command but download_file, resize_window and the four
  // save commands, whose work runs on a worker and answers later. Arguments are checked before
  // anything runs. An unknown name answers "unknown command: <name>".
  void dispatch(std::string_view name, platform::Window& caller, const CallInput& input,
                Reply reply);

 private:
  // Runs `work` on a worker and answers its result from the UI thread.
  void run_async(std::function<Result<nlohmann::json>()> work, Reply reply);

  // Runs `work` on a worker once every earlier save command has finished, so
  // a save's writes stay in order and never block the UI thread.
  void run_in_order(std::function<Result<nlohmann::json>()> work, Reply reply);

  HostServices s_;
  std::shared_future<void> save_tail_;  // UI thread only
};

// The permitted platform operations (window state and actions, the viewer
// window, clipboard writes, the opener, application facts). nullopt when
// `name` is not one of them. UI thread.
std::optional<Result<nlohmann::json>> run_platform_op(std::string_view name,
                                                      platform::Window& caller,
                                                      const CallInput& input,
                                                      const HostServices& services);

// True for the URL schemes the opener may hand to the desktop: mailto:,
// tel:, http:// and https:// (any letter case).
bool opener_allows_url(std::string_view url);

}  // namespace vemtra
