/*
 * Builds the running program and routes events between the platform services, the windows' pages
 * and the dispatcher. run keeps a fixed order: icons, then the window host (fatal on failure), the
 * other services and the dispatcher, the single-instance check, the main window, then the tray,
 * the shortcut and the clipboard watcher, and last the host's loop. The facts in desktop_ are sent
 * to every window as "desktop-changed" each time they change. Bridge requests pass
 * check_bridge_request before the dispatcher answers them.
 */
#include "app/application.h"

#include <cstdio>
#include <thread>

#include "app/window_rules.h"
#include "app/worker.h"
#include "bridge/bridge.h"
#include "bridge/navigation_policy.h"
#include "clipboard_watch/clipboard_watcher.h"
#include "config/assets.h"
#include "platform/folders.h"

namespace vemtra {
namespace {

// Prefix for the failures that stop run: the window host and the main window.
constexpr const char* kFatalRunMessage = "error while running vemtra";

// The tray's capture items: each is handed to the Client, which owns the
// pause, as a "tray-menu" event carrying the item's id.
const std::vector<platform::TrayMenuItem> kCaptureItems = {
    {"pause-10-minutes", "pause for 10 minutes"},
    {"pause-until-resumed", "pause until I resume"},
    {"resume", "resume"}};

// Returns the exit status so that run can `return fatal(...)` directly.
int fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kFatalExitStatus;
}

// The program icon, drawn at build time: "/icon-<size>.png".
std::vector<std::string> load_icons() {
  std::vector<std::string> pngs;
  for (const EmbeddedAsset& asset : embedded_icons()) {
    // An icon that fails to decompress is skipped, so the list may be shorter than
    // embedded_icons(), or empty.
    Result<std::string> png = decompress_asset(asset);
    if (png.ok()) pngs.push_back(std::move(png.value()));
  }
  return pngs;
}

std::vector<platform::IconImage> icon_images(const std::vector<std::string>& pngs) {
  std::vector<platform::IconImage> images;
  images.reserve(pngs.size());
  for (const std::string& png : pngs) {
    // Each image only points into the bytes of its string in `pngs`.
    images.push_back({0, {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}});
  }
  return images;
}

}  // namespace

Application::Application(AppConfig config) : config_(std::move(config)) {}

Application::~Application() = default;

int Application::run(const LaunchOptions& launch) {
  // Kept in a member because the images built from it for the host and the tray point into these
  // strings.
  icon_pngs_ = load_icons();

  // Platform services: the window host first, as the clipboard needs the
  // toolkit.
  platform::WindowHostOptions host_options{config_.app_scheme, config_.bridge_scheme,
                                           config_.identifier, icon_images(icon_pngs_),
                                           launch.allow_automation};
  Result<std::unique_ptr<platform::WindowHost>> host =
      platform::make_window_host(host_options, *this);
  if (!host.ok()) return fatal(std::string(kFatalRunMessage) + ": " + host.error().message);
  host_ = std::move(host.value());
  clipboard_ = platform::make_clipboard_writer();
  opener_ = platform::make_opener();
  credentials_ = platform::make_credential_store(config_.identifier);
  // The dispatcher holds raw pointers to members of this object.
  dispatcher_ = std::make_unique<Dispatcher>(HostServices{
      &config_, host_.get(), credentials_.get(), clipboard_.get(), opener_.get(), &viewer_key_,
      spawn_worker, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
      platform::downloads_folder, &desktop_, &newest_picture_, capture_gate_.get(),
      [this](const std::string& text) {
        // tray_ is still null here until set_up_tray runs, and it stays null if the tray could not
        // be made.
        if (tray_) tray_->set_tooltip(text);
      }});

  // Checked before any window exists, so a copy that hands over its text exits without showing
  // one. The callback runs in the copy that receives a handover and reveals its main window.
  Result<platform::InstanceCheck> instance =
      platform::check_single_instance(config_.identifier, launch.handover_text,
                                      [this](const std::string&) { reveal_main_window(*host_); });
  if (!instance.ok()) {
    // Without a guard this copy still works; it just cannot receive a handover.
    std::fprintf(stderr, "vemtra: single-instance guard unavailable: %s\n",
                 instance.error().message.c_str());
  } else if (instance->handed_over()) {
    return 0;
  } else {
    // Kept for the program's life. In the other branches the copy runs unguarded or has already
    // returned.
    instance_guard_ = std::move(instance->guard);
  }

  // Only failure matters here; the window itself is not used.
  Result<platform::Window*> main = host_->create_window(config_.main_window);
  if (!main.ok()) return fatal(std::string(kFatalRunMessage) + ": " + main.error().message);

  set_up_tray();
  set_up_shortcut();
  // A clipboard watcher that cannot start stops the program, while a missing tray or shortcut is
  // only logged.
  if (Status watching = start_watching_clipboard(); !watching.ok()) {
    return fatal(watching.error().message);
  }

  return host_->run();
}

Status Application::start_watching_clipboard() {
  std::unique_ptr<platform::ClipboardSource> source = platform::make_clipboard_source();
  // A null source is reported as not knowing owners.
  desktop_.clipboard_owners = source != nullptr && source->knows_owners();
  desktop_changed();
  // The owner goes first, as its own event, so that `clipboard-text` keeps
  // its payload; both are posted in order and arrive in order.
  return start_clipboard_watcher(
      std::move(source),
      [this](Copied copied) {
        // An empty program name is sent as JSON null, not as an empty string.
        emit_to_all("clipboard-owner",
                    dump_json(copied.program.empty() ? nlohmann::json(nullptr)
                                                     : nlohmann::json(copied.program)));
        report_clipboard(std::move(copied.report));
      },
      capture_gate_);
}

void Application::set_up_tray() {
  // The finished menu reads: show, an empty entry, the capture items, an empty entry, quit.
  std::vector<platform::TrayMenuItem> menu = {{"show", "Show " + config_.product_name}, {"", ""}};
  menu.insert(menu.end(), kCaptureItems.begin(), kCaptureItems.end());
  menu.insert(menu.end(), {{"", ""}, {"quit", "Quit"}});
  platform::TrayOptions options{"main", config_.product_name, icon_images(icon_pngs_), menu};
  platform::TrayEvents events;
  // Only "show", "quit" and the capture ids have an effect; other ids, the empty ones included, do
  // nothing.
  events.on_menu_item = [this](const std::string& id) {
    if (id == "show") reveal_main_window(*host_);
    if (id == "quit") host_->quit(0);
    for (const platform::TrayMenuItem& item : kCaptureItems) {
      if (id == item.id) emit_to_all("tray-menu", dump_json(id));
    }
  };
  events.on_left_click = [this] { toggle_main_window_from_tray(*host_); };
  events.on_shown_changed = [this](bool shown) {
    desktop_.tray_shown = shown;
    desktop_changed();
  };
  Result<std::unique_ptr<platform::Tray>> tray = platform::make_tray(options, std::move(events));
  if (tray.ok()) {
    tray_ = std::move(tray.value());
  } else {
    std::fprintf(stderr, "vemtra: could not create the tray icon: %s\n",
                 tray.error().message.c_str());
    // The Client is told the tray is not shown, since no shown-changed event will come.
    desktop_.tray_shown = false;
    desktop_changed();
  }
}

void Application::set_up_shortcut() {
  Result<std::unique_ptr<platform::Hotkey>> hotkey = platform::register_hotkey(
      platform::Shortcut{.control = true, .shift = true, .alt = false, .key = 'V'},
      [this] { toggle_main_window_from_shortcut(*host_); });
  // Runs once in either path: later through when_settled, or at once with the registration error,
  // converted to a Status.
  const auto settled = [this](const Status& status) {
    if (!status.ok()) {
      std::fprintf(stderr, "vemtra: could not register global shortcut: %s\n",
                   status.error().message.c_str());
    }
    desktop_.shortcut_works = status.ok();
    desktop_changed();
  };
  if (hotkey.ok()) {
    hotkey_ = std::move(hotkey.value());
    hotkey_->when_settled(settled);
  } else {
    settled(hotkey.error());
  }
}

void Application::desktop_changed() {
  // Emits at once on the calling thread, unlike emit_to_all.
  const std::string facts = desktop_.to_json().dump();
  for (platform::Window* window : host_->windows()) window->emit("desktop-changed", facts);
}

void Application::emit_to_all(const std::string& event, const std::string& payload_json) {
  // Event and payload are copied into the task, because it runs later on the host's loop and the
  // caller's strings may be gone by then.
  host_->post([this, event, payload_json] {
    for (platform::Window* window : host_->windows()) window->emit(event, payload_json);
  });
}

void Application::report_clipboard(ClipboardReport report) {
  if (const std::string* text = std::get_if<std::string>(&report)) {
    emit_to_all("clipboard-text", dump_json(*text));
  } else if (const auto* large = std::get_if<PictureTooLarge>(&report)) {
    emit_to_all(
        "clipboard-picture",
        nlohmann::json{{"tooLarge", true}, {"size", large->size}, {"limit", large->limit}}.dump());
  } else if (auto* picture = std::get_if<PictureReport>(&report)) {
    // Kept on the UI thread, where the page's fetch is answered; only the id
    // and size travel in the event.
    host_->post([this, png = std::move(picture->png)]() mutable {
      // The size is read before png is moved into newest_picture_.
      const std::uint64_t size = png->size();
      const std::uint64_t id = newest_picture_.keep(std::move(png));
      const std::string payload = nlohmann::json{{"id", id}, {"size", size}}.dump();
      for (platform::Window* window : host_->windows()) window->emit("clipboard-picture", payload);
    });
  }
}

platform::HttpResponse Application::serve_asset(std::string_view path) {
  return asset_response(path, config_.content_security_policy);
}

void Application::handle_bridge(platform::Window& caller, platform::BridgeRequest request,
                                platform::Responder respond) {
  // Computed once and used for the gate, the preflight and the reply headers.
  const std::string origin = config_.app_origin();
  const BridgeDecision decision = check_bridge_request(request, origin);
  // Refused requests and preflights are answered here and never reach the dispatcher.
  if (decision.gate == BridgeGate::kRefuse) {
    respond(refusal_response());
    return;
  }
  if (decision.gate == BridgeGate::kPreflight) {
    respond(preflight_response(origin));
    return;
  }
  // Replies may carry secrets (credential values, the viewer's file key): the
  // host's copies are wiped once sent. The dispatcher wipes the bodies of
  // the calls it answers on the main loop, which are where secrets arrive.
  dispatcher_->dispatch(decision.command, caller,
                        CallData{std::move(request.headers), std::move(request.body)},
                        [respond = std::move(respond), origin](Result<nlohmann::json> reply) {
                          // The response is built before the reply's strings are wiped; only a
                          // successful reply holds strings to wipe.
                          respond(reply_response(reply, origin));
                          if (reply.ok()) wipe_strings(reply.value());
                        });
}

bool Application::on_close_requested(platform::Window& window) {
  // The choice to keep the window rather than close it also depends on viewer_key_.
  return keep_window_on_close(*host_, window, viewer_key_);
}

void Application::on_focus_changed(platform::Window& window, bool focused) {
  // The payload is the JSON literal true or false.
  window.emit("window-focus", focused ? "true" : "false");
}

bool Application::accepts_load(const platform::LoadRequest& load) {
  // Each page load is judged against the app's own origin.
  return window_accepts_load(load, config_.app_origin());
}

}  // namespace vemtra
