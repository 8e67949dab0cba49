/*
 * dispatch finds the command, then either runs its handler at once on the UI thread with an
 * ArgReader over the call's input, or moves the call data into a shared copy and wraps the handler
 * as work for a worker. Worker results come back through WindowHost::post so every reply runs on
 * the UI thread. Save commands are chained through save_tail_, a shared future each new save waits
 * on, which keeps their order even when their workers start out of order.
 */
#include "commands/dispatcher.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "common/secret_text.h"

namespace vemtra {
namespace {

using nlohmann::json;

}  // namespace

void Dispatcher::run_async(Work work, Reply reply) {
  platform::WindowHost* host = s_.windows;
  // Shared so the worker's posted task and the spawn-failure path below can reach the same reply;
  // only one of them runs it.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  Status started = s_.spawn([host, work = std::move(work), shared_reply] {
    Result<json> result = work();
    host->post([shared_reply, result = std::move(result)] { (*shared_reply)(result); });
  });
  // When spawn fails no work ran, so the reply answers the spawn error here, still exactly once.
  if (!started.ok()) (*shared_reply)(started.error());
}

void Dispatcher::run_in_order(Work work, Reply reply) {
  std::shared_future<void> previous = save_tail_;
  // Left unset when no worker starts: a broken promise still releases the next task.
  auto done = std::make_shared<std::promise<void>>();
  // The previous tail was copied first; now the next save will wait on this one.
  save_tail_ = done->get_future().share();
  run_async(
      [previous, done, work = std::move(work)] {
        // The first save finds an empty future, which valid() keeps it from waiting on.
        if (previous.valid()) previous.wait();
        Result<json> result = work();
        // Set only after work returns, so the next save starts once this one's writes are done.
        done->set_value();
        return result;
      },
      std::move(reply));
}

void Dispatcher::dispatch(std::string_view name, platform::Window& caller, CallData call_data,
                          Reply reply) {
  const Command* command = find_command(name);
  if (command == nullptr) {
    reply(Error{"unknown command: " + std::string(name)});
    return;
  }
  if (command->runs_on == RunsOn::kMainLoop) {
    const CallInput input = call_data.input();
    {
      ArgReader args(command->name, input);
      CommandCall call{args, input, s_, caller.id(), &caller};
      reply(command->handler(call));
    }
    // Secret values arrive in these small JSON bodies; the bulk bytes of the
    // saves run on workers and are not copied to be wiped.
    if (!call_data.body.empty()) wipe_bytes(call_data.body.data(), call_data.body.size());
    return;
  }

  // The worker outlives this call, so the call data moves into a shared copy owned by the work;
  // the services are copied into the lambda by value.
  auto owned = std::make_shared<const CallData>(std::move(call_data));
  Work work = [command, owned, services = s_, caller_id = caller.id()] {
    const CallInput copy = owned->input();
    ArgReader args(command->name, copy);
    // caller is null here: the worker gets only the window's id.
    CommandCall call{args, copy, services, caller_id, nullptr};
    return command->handler(call);
  };
  if (command->runs_on == RunsOn::kSaveQueue) {
    run_in_order(std::move(work), std::move(reply));
  } else {
    run_async(std::move(work), std::move(reply));
  }
}

}  // namespace vemtra
