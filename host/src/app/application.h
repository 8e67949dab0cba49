// The running host: start-up from the platform services to the main loop,
// the bridge, the close rule, the tray, the shortcut and the clipboard
// event. UI thread only, except where a method says otherwise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clipboard_watch/capture_gate.h"
#include "clipboard_watch/clipboard_rules.h"
#include "commands/clipboard_picture.h"
#include "commands/desktop_facts.h"
#include "commands/dispatcher.h"
#include "commands/viewer_key.h"
#include "config/app_config.h"
#include "platform/hotkey.h"
#include "platform/single_instance.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace vemtra {

// Exit status of a fatal stop.
inline constexpr int kFatalExitStatus = 101;

struct LaunchOptions {
  std::string handover_text;  // the working directory and arguments, "|"-joined
  bool allow_automation = false;
};

class Application final : public platform::WebHandler {
 public:
  explicit Application(AppConfig config);
  ~Application() override;

  // Registers the services, checks for a running copy, opens the main window,
  // sets up tray, shortcut and clipboard watcher, and runs the main loop.
  // Returns the exit status: 0 after "Quit" or a handover, 101 after a fatal
  // stop (its message written to stderr).
  int run(const LaunchOptions& launch);

  platform::HttpResponse serve_asset(std::string_view path) override;
  void handle_bridge(platform::Window& caller, platform::BridgeRequest request,
                     platform::Responder respond) override;
  bool on_close_requested(platform::Window& window) override;
  void on_focus_changed(platform::Window& window, bool focused) override;
  bool accepts_load(const platform::LoadRequest& load) override;

 private:
  void set_up_tray();
  void set_up_shortcut();
  Status start_watching_clipboard();
  // Tells every window the new DesktopFacts as "desktop-changed".
  void desktop_changed();
  // Any thread: delivers the event to every window from the UI thread.
  void emit_to_all(const std::string& event, const std::string& payload_json);
  // The watcher's thread: tells every window of a copied text or picture.
  void report_clipboard(ClipboardReport report);

  AppConfig config_;
  std::vector<std::string> icon_pngs_;  // decompressed program icon, by size
  ViewerKey viewer_key_;
  NewestPicture newest_picture_;  // UI thread only
  DesktopFacts desktop_;
  // Shared with the watcher's thread, which outlives this object at exit.
  std::shared_ptr<CaptureGate> capture_gate_ = std::make_shared<CaptureGate>();
  std::unique_ptr<platform::WindowHost> host_;
  std::unique_ptr<platform::ClipboardWriter> clipboard_;
  std::unique_ptr<platform::Opener> opener_;
  std::unique_ptr<platform::CredentialStore> credentials_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<platform::InstanceGuard> instance_guard_;
  std::unique_ptr<platform::Tray> tray_;
  std::unique_ptr<platform::Hotkey> hotkey_;
};

}  // namespace vemtra
