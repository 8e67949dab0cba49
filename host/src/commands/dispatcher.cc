#include "commands/dispatcher.h"

#include <future>
#include <memory>
#include <variant>
#include <vector>

#include "commands/host_commands.h"
#include "commands/save_commands.h"
#include "commands/secret_commands.h"
#include "files/download_file.h"

namespace vemtra {
namespace {

using nlohmann::json;

json text_or_null(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

Result<json> to_reply(const Status& status) {
  if (!status.ok()) return status.error();
  return json(nullptr);
}

Result<json> to_reply(const Result<std::string>& result) {
  if (!result.ok()) return result.error();
  return json(result.value());
}

Result<json> to_reply(const Result<std::optional<std::string>>& result) {
  if (!result.ok()) return result.error();
  return text_or_null(result.value());
}

}  // namespace

void Dispatcher::run_async(std::function<Result<json>()> work, Reply reply) {
  platform::WindowHost* host = s_.windows;
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  Status started = s_.spawn([host, work = std::move(work), shared_reply] {
    Result<json> result = work();
    host->post([shared_reply, result = std::move(result)] { (*shared_reply)(result); });
  });
  if (!started.ok()) (*shared_reply)(started.error());
}

void Dispatcher::run_in_order(std::function<Result<json>()> work, Reply reply) {
  std::shared_future<void> previous = save_tail_;
  // Left unset when no worker starts: a broken promise still releases the next task.
  auto done = std::make_shared<std::promise<void>>();
  save_tail_ = done->get_future().share();
  run_async(
      [previous, done, work = std::move(work)] {
        if (previous.valid()) previous.wait();
        Result<json> result = work();
        done->set_value();
        return result;
      },
      std::move(reply));
}

void Dispatcher::dispatch(std::string_view name, platform::Window& caller, const CallInput& input,
                          Reply reply) {
  std::optional<Result<HostCommand>> command = parse_host_command(name, input);
  if (!command) {
    std::optional<Result<json>> op = run_platform_op(name, caller, input, s_);
    reply(op ? std::move(*op) : Result<json>(Error{"unknown command: " + std::string(name)}));
    return;
  }
  if (!command->ok()) {
    reply(command->error());
    return;
  }

  const std::string& id = s_.config->identifier;
  platform::CredentialStore& store = *s_.credentials;
  std::visit(
      [&](auto& args) {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, DownloadFileArgs>) {
          run_async(
              [args, downloads = s_.downloads_folder] {
                return to_reply(download_file(downloads, args.url, args.file_name));
              },
              std::move(reply));
        } else if constexpr (std::is_same_v<T, ResizeWindowArgs>) {
          platform::WindowHost* host = s_.windows;
          run_async(
              [host, window_id = caller.id(), args, sleep = s_.sleep] {
                return to_reply(run_resize_window(*host, window_id, args, sleep));
              },
              std::move(reply));
        } else if constexpr (std::is_same_v<T, SaveBeginArgs>) {
          run_in_order([folder = s_.downloads_folder,
                        args] { return to_reply(save_begin(folder, args.file_name)); },
                       std::move(reply));
        } else if constexpr (std::is_same_v<T, SaveAppendArgs>) {
          // The request's bytes are gone once dispatch returns; the worker keeps a copy.
          auto bytes =
              std::make_shared<std::vector<std::uint8_t>>(args.body.begin(), args.body.end());
          run_in_order([folder = s_.downloads_folder, x_path = args.x_path, raw = args.body_is_raw,
                        bytes] { return to_reply(save_append(folder, x_path, raw, *bytes)); },
                       std::move(reply));
        } else if constexpr (std::is_same_v<T, SaveFinishArgs>) {
          run_in_order([folder = s_.downloads_folder,
                        args] { return to_reply(save_finish(folder, args.path)); },
                       std::move(reply));
        } else if constexpr (std::is_same_v<T, SaveAbortArgs>) {
          run_in_order(
              [folder = s_.downloads_folder, args] {
                save_abort(folder, args.path);
                return Result<json>(json(nullptr));
              },
              std::move(reply));
        } else if constexpr (std::is_same_v<T, SecretGetArgs>) {
          reply(to_reply(secret_get(store, id, args.account)));
        } else if constexpr (std::is_same_v<T, SecretSetArgs>) {
          reply(to_reply(secret_set(store, id, args.account, args.value)));
        } else if constexpr (std::is_same_v<T, SecretDeleteArgs>) {
          reply(to_reply(secret_delete(store, id, args.account)));
        } else if constexpr (std::is_same_v<T, ViewerKeyGetArgs>) {
          reply(text_or_null(s_.viewer_key->get()));
        } else if constexpr (std::is_same_v<T, ViewerKeySetArgs>) {
          s_.viewer_key->set(args.value);
          reply(json(nullptr));
        } else {
          static_assert(sizeof(T) == 0, "a host command without a handler");
        }
      },
      command->value());
}

}  // namespace vemtra
