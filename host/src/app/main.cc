// The program entry. It reads no options: arguments only travel to a running
// copy in the single-instance handover.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/application.h"
#include "config/app_config.h"
#include "platform/thread.h"

namespace {

constexpr std::size_t kConfigStackBytes = std::size_t{8} * 1024 * 1024;

std::string handover_text(int argc, char** argv) {
  std::error_code ec;
  std::string text = std::filesystem::current_path(ec).string();
  for (int i = 0; i < argc; ++i) {
    text += '|';
    text += argv[i];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<vemtra::Result<vemtra::AppConfig>> config;
  vemtra::Status started = vemtra::platform::run_on_thread_with_stack(
      kConfigStackBytes, [&config] { config.emplace(vemtra::build_app_config()); });
  if (!started.ok()) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return vemtra::kFatalExitStatus;
  }
  if (!config->ok()) {
    std::fprintf(stderr, "vemtra: could not create the built-in configuration: %s\n",
                 config->error().message.c_str());
    return vemtra::kFatalExitStatus;
  }

  vemtra::LaunchOptions launch;
  launch.handover_text = handover_text(argc, argv);
#ifdef VEMTRA_ALLOW_AUTOMATION
  launch.allow_automation = true;
#endif
  // Heap-held and never destroyed: worker threads may still be running when
  // the process ends, and nothing is saved at exit.
  auto* app = new vemtra::Application(std::move(config->value()));
  const int status = app->run(launch);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
