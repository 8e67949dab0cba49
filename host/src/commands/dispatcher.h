// The one dispatcher of bridge calls: looks a name up in the command table
// and runs its handler where the table says. Nothing else can be called.
#pragma once

#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/call_args.h"
#include "commands/command.h"
#include "common/status.h"
#include "platform/window.h"

namespace vemtra {

// A call's answer: a JSON value, or the error text the Client receives.
using Reply = std::function<void(Result<nlohmann::json>)>;

class Dispatcher {
 public:
  explicit Dispatcher(HostServices services) : s_(std::move(services)) {}

  // UI thread. `reply` runs exactly once on the UI thread: before dispatch
  // returns for a command that runs on the main loop, later for one that
  // runs on a worker (download_file, resize_window and the four save
  // commands), which reads its arguments from its own copy of the call. An
  // unknown name answers "unknown command: <name>".
  void dispatch(std::string_view name, platform::Window& caller, CallData call, Reply reply);

 private:
  using Work = std::function<Result<nlohmann::json>()>;

  // Runs `work` on a worker and answers its result from the UI thread.
  void run_async(Work work, Reply reply);

  // Runs `work` on a worker once every earlier save command has finished, so
  // a save's writes stay in order and never block the UI thread.
  void run_in_order(Work work, Reply reply);

  HostServices s_;
  std::shared_future<void> save_tail_;  // UI thread only
};

}  // namespace vemtra
