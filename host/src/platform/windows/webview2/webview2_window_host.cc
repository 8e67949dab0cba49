// The window host on WebView2: one engine environment for all windows (so
// local storage and its change events are shared), created with the two
// schemes of the host; a frameless window per web view; events delivered
// by running a script in the page; the UI thread's message loop. The
// runtime is found through the SDK's loader (WebView2Loader.dll beside the
// program).
#include <windows.h>
// After windows.h:
#include <WebView2.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "platform/window_list.h"
#include "platform/windows/com_object.h"
#include "platform/windows/icons.h"
#include "platform/windows/message_pump.h"
#include "platform/windows/message_window.h"
#include "platform/windows/webview2/environment_options.h"
#include "platform/windows/webview2/page_rules.h"
#include "platform/windows/webview2/view_setup.h"
#include "platform/windows/webview2/webview2_window.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

using webview2::WebView2Window;
using windows::callback;
using windows::ComPtr;
using windows::hresult_text;

using GetVersionString = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);
using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// How long start-up waits for the engine's environment and first web view.
constexpr std::chrono::milliseconds kCreationTimeout{60'000};

// Message id for tasks queued by post(); the WM_APP range keeps it apart from system messages, and
// its lparam carries a heap-allocated std::function that the task window's handler takes over and
// frees.
constexpr UINT kRunTask = WM_APP + 1;

// The installed runtime's version, or why there is none.
Result<std::string> runtime_version(HMODULE loader) {
  // The DLL is loaded at run time rather than linked, so its export is looked up by name; the cast
  // through void* turns the FARPROC into the typed pointer.
  const auto get_version = reinterpret_cast<GetVersionString>(reinterpret_cast<void*>(
      GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (get_version == nullptr) return Error{"WebView2Loader.dll: " + windows::last_error_text()};
  LPWSTR version = nullptr;
  // A null browser folder asks the loader about the installed runtime rather than one in a fixed
  // folder.
  const HRESULT result = get_version(nullptr, &version);
  if (FAILED(result) || version == nullptr) {
    return Error{"no WebView2 runtime is installed (" + hresult_text(result) + ")"};
  }
  std::string text = windows::narrow(version);
  // The callee allocated the string with COM task memory, so it is released with CoTaskMemFree
  // once copied into a std::string.
  CoTaskMemFree(version);
  return text;
}

// The engine's profile: "<local app data>\<data_dir_name>".
Result<std::wstring> user_data_folder(const std::string& data_dir_name) {
  PWSTR local = nullptr;
  // The known-folder path also comes back in COM task memory and is freed after being joined with
  // the program's folder name.
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  if (FAILED(result)) return Error{hresult_text(result)};
  std::wstring folder = std::wstring(local) + L"\\" + windows::widen(data_dir_name);
  CoTaskMemFree(local);
  return folder;
}

// Owns the task window, the single engine environment, every window and the shared icons; windows
// exist at once and get their web views asynchronously from the environment, which is rebuilt for
// all windows when the browser process fails.
class WebView2Host final : public WindowHost {
 public:
  WebView2Host(const WindowHostOptions& opts, WebHandler& handler, CreateEnvironment create)
      : opts_(opts),
        handler_(handler),
        create_environment_(create),
        app_origin_(opts.app_scheme + "://localhost") {}

  // Windows go first: their destructors destroy system windows that were handed these icons by
  // WM_SETICON, so the icons are destroyed only after nothing displays them.
  ~WebView2Host() override {
    windows_.clear();
    for (HICON icon : icons_) DestroyIcon(icon);
  }

  // Must succeed before create_window: start_view dereferences environment_ and post() needs
  // tasks_, both made here.
  Status init();

  Result<Window*> create_window(const WindowOptions& opts) override;
  Window* find_window(std::string_view label) override { return windows_.find(label); }
  Window* find_window(std::uint64_t id) override { return windows_.find(id); }
  std::vector<Window*> windows() override { return windows_.windows(); }

  void post(std::function<void()> task) override {
    // Ownership of the task passes through the message; if posting fails nothing will ever receive
    // it, so it is deleted here instead.
    auto* owned = new std::function<void()>(std::move(task));
    if (!PostMessageW(tasks_->hwnd(), kRunTask, 0, reinterpret_cast<LPARAM>(owned))) delete owned;
  }

  int run() override {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; testing for a positive value ends the
    // loop on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The status recorded by quit(); 0 if the loop ended without quit being called.
    return status_;
  }
  void quit(int status) override {
    status_ = status;
    PostQuitMessage(status);
  }

  std::string engine_version() override {
    LPWSTR version = nullptr;
    // Empty before the environment exists, and when the engine does not report a version.
    if (!environment_ || FAILED(environment_->get_BrowserVersionString(&version)) ||
        version == nullptr) {
      return "";
    }
    std::string text = windows::narrow(version);
    CoTaskMemFree(version);
    return text;
  }

 private:
  using EnvironmentDone = std::function<void(HRESULT, ComPtr<ICoreWebView2Environment>)>;
  using ViewDone = std::function<void(HRESULT)>;

  // Starts asynchronous creation and returns only the immediate result; `done` hears the outcome
  // later on the UI thread. Used by init and by recreate_views.
  HRESULT start_environment(EnvironmentDone done);
  // Asks the engine for the web view of window `id`, sets it up and loads
  // `url` (inside the app origin); `done` hears how it went.
  void start_view(std::uint64_t id, const std::string& url, const ViewDone& done);
  void on_process_failed(std::uint64_t id, COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void recreate_views();
  // Windows are always looked up by id, never kept as pointers across asynchronous steps, because
  // a window may be destroyed before the engine answers.
  WebView2Window* window_of(std::uint64_t id) { return windows_.find(id); }

  WindowHostOptions opts_;
  WebHandler& handler_;
  CreateEnvironment create_environment_;
  std::string app_origin_;
  std::wstring data_folder_;
  std::unique_ptr<windows::MessageWindow> tasks_;  // runs post()'s tasks
  ComPtr<ICoreWebView2Environment> environment_;
  WindowList<WebView2Window> windows_;
  std::vector<HICON> icons_;  // big, small
  int status_ = 0;
  // True from the moment a restart is scheduled until the new environment answers or fails to
  // start; further failures in between are ignored.
  bool recreating_ = false;
  // Limits engine-wide restarts, apart from each window's own gate, which limits reloads of its
  // page.
  webview2::RestartGate browser_restarts_;
};

Status WebView2Host::init() {
  auto tasks = windows::MessageWindow::create(
      L"vemtra-tasks", L"", [](UINT message, WPARAM, LPARAM lparam, LRESULT*) {
        if (message != kRunTask) return false;
        // The unique_ptr frees the task after it runs, matching the release in post(); other
        // messages return false and get default handling.
        std::unique_ptr<std::function<void()>> task(
            reinterpret_cast<std::function<void()>*>(lparam));
        (*task)();
        return true;
      });
  if (!tasks) return tasks.error();
  tasks_ = std::move(*tasks);

  // The profile folder is needed before the environment, which is created in it.
  Result<std::wstring> folder = user_data_folder(opts_.data_dir_name);
  if (!folder) return folder.error();
  data_folder_ = std::move(*folder);

  // Big size first, small second, so icons_[0] is the big icon; if either size cannot be made
  // there are fewer than two, and create_window then sets none.
  for (const int metric : {SM_CXICON, SM_CXSMICON}) {
    if (HICON icon = windows::icon_of_size(opts_.icons, GetSystemMetrics(metric))) {
      icons_.push_back(icon);
    }
  }

  struct Outcome {
    bool done = false;
    HRESULT result = E_FAIL;
  };
  // Shared state so the completion handler still writes to a live object if it fires after init
  // has given up waiting.
  auto outcome = std::make_shared<Outcome>();
  const HRESULT started =
      start_environment([this, outcome](HRESULT result, ComPtr<ICoreWebView2Environment> env) {
        outcome->done = true;
        outcome->result = result;
        if (SUCCEEDED(result)) environment_ = std::move(env);
      });
  if (FAILED(started)) return Error{"the WebView2 environment: " + hresult_text(started)};
  // The engine's completion arrives as messages on this single-threaded apartment, so init pumps
  // messages until the handler sets done or 60 seconds pass.
  if (!windows::pump_until([&] { return outcome->done; }, kCreationTimeout)) {
    return Error{"the WebView2 environment was not created in time"};
  }
  // A success code with no environment is also treated as failure.
  if (FAILED(outcome->result) || !environment_) {
    return Error{"the WebView2 environment: " + hresult_text(outcome->result)};
  }
  return {};
}

HRESULT WebView2Host::start_environment(EnvironmentDone done) {
  // The app's origin alone may reach either scheme: its own (module scripts
  // are requested with an Origin) and the bridge's, another origin.
  auto options = webview2::make_environment_options(
      {{opts_.app_scheme, {app_origin_}}, {opts_.bridge_scheme, {app_origin_}}});
  // A null browser folder selects the installed runtime; the profile lives in data_folder_.
  return create_environment_(
      nullptr, data_folder_.c_str(), options.get(),
      callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [done = std::move(done)](HRESULT result, ICoreWebView2Environment* environment) {
            // The handler only forwards; init keeps the environment only when the result
            // succeeded.
            done(result, ComPtr<ICoreWebView2Environment>::share(environment));
            return S_OK;
          })
          .get());
}

Result<Window*> WebView2Host::create_window(const WindowOptions& opts) {
  // The list assigns the id and builds the window; the on_destroyed link removes it from the list
  // when its system window is destroyed, which deletes the object.
  Result<WebView2Window*> created = windows_.add(opts.label, [&](std::uint64_t id) {
    return WebView2Window::create(
        id, opts,
        {&handler_, app_origin_, [this](WebView2Window& window) { windows_.remove(window); }});
  });
  if (!created) return created.error();
  WebView2Window* window = *created;
  // Icons are set only when both sizes were loaded in init.
  if (icons_.size() == 2) {
    SendMessageW(window->hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons_[0]));
    SendMessageW(window->hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons_[1]));
  }
  // Shown before the web view exists; until then the window's background brush paints the client
  // area.
  ShowWindow(window->hwnd(), opts.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
  if (opts.focused) (void)window->set_focus();

  const std::uint64_t id = window->id();
  const std::string label = opts.label;
  // The first window is the program's: without its web view there is no
  // program, so start-up waits for it and fails with the engine's reason.
  // Later ones appear when the engine has made them.
  if (windows_.size() > 1) {
    // For later windows a failed web view destroys the window, which reaches WM_DESTROY and
    // removes it; window_of guards against the user having closed it already.
    start_view(id, opts.url, [this, id, label](HRESULT result) {
      if (SUCCEEDED(result)) return;
      std::fprintf(stderr, "vemtra: the web view of window %s could not be created: %s\n",
                   label.c_str(), hresult_text(result).c_str());
      if (WebView2Window* failed = window_of(id)) DestroyWindow(failed->hwnd());
    });
    return static_cast<Window*>(window);
  }
  auto outcome = std::make_shared<std::optional<HRESULT>>();
  // The first window waits here: the optional stays empty until start_view reports, which the pump
  // below checks.
  start_view(id, opts.url, [outcome](HRESULT result) { *outcome = result; });
  const bool in_time = windows::pump_until([&] { return outcome->has_value(); }, kCreationTimeout);
  // On timeout the optional may still be empty, so value_or supplies E_FAIL; past the timeout test
  // it surely holds a value.
  if (!in_time || FAILED(outcome->value_or(E_FAIL))) {
    if (WebView2Window* failed = window_of(id)) DestroyWindow(failed->hwnd());
    if (!in_time) return Error{"the web view was not created in time"};
    return Error{"the web view: " + hresult_text(**outcome)};
  }
  // Looked up again rather than reusing `window`, since the pumped messages may have destroyed it;
  // the result is then a null pointer.
  return static_cast<Window*>(window_of(id));
}

// Every path reports to `done`: E_ABORT when the window is gone, the immediate failure, or the
// outcome of the engine's callback.
void WebView2Host::start_view(std::uint64_t id, const std::string& url, const ViewDone& done) {
  WebView2Window* window = window_of(id);
  if (window == nullptr) return done(E_ABORT);
  const HRESULT started = environment_->CreateCoreWebView2Controller(
      window->hwnd(),
      callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          [this, id, url, done](HRESULT result, ICoreWebView2Controller* controller) {
            // The window may have closed while the engine worked, so it is found again by id.
            WebView2Window* target = window_of(id);
            if (target == nullptr) {
              // Closed while the engine worked.
              if (controller != nullptr) controller->Close();
              done(E_ABORT);
              return S_OK;
            }
            if (FAILED(result) || controller == nullptr) {
              done(FAILED(result) ? result : E_FAIL);
              return S_OK;
            }
            // Attaching comes first: set_up_view and Navigate work on web_view(), which exists
            // only after attach_view.
            target->attach_view(ComPtr<ICoreWebView2Controller>::share(controller));
            // The getters look up the window and environment at each call, so they follow a
            // window's removal and the environment's replacement by recreate_views.
            webview2::ViewContext context{
                &handler_,
                {opts_.app_scheme, opts_.bridge_scheme},
                target->label(),
                [this, id] { return static_cast<Window*>(window_of(id)); },
                [this] { return environment_.get(); },
                [this, id](COREWEBVIEW2_PROCESS_FAILED_KIND kind) { on_process_failed(id, kind); }};
            HRESULT setup = webview2::set_up_view(target->web_view(), context);
            if (SUCCEEDED(setup)) {
              // For url "index.html" this navigates to "<scheme>://localhost/index.html".
              setup = target->web_view()->Navigate(windows::widen(app_origin_ + "/" + url).c_str());
            }
            // A view that failed setup or navigation is closed, leaving the window with no web
            // view; the callers decide whether to destroy the window.
            if (FAILED(setup)) target->detach_view();
            done(setup);
            return S_OK;
          })
          .get());
  if (FAILED(started)) done(started);
}

// The page is loaded again (its state comes back from the service and the
// credential store), marked so the Client tells the user why.
void WebView2Host::on_process_failed(std::uint64_t id, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  WebView2Window* window = window_of(id);
  if (window == nullptr) return;
  // The kind of failure picks one of three responses: ignore it, reload this page, or restart the
  // engine for all windows.
  switch (webview2::process_failure_action(kind)) {
    case webview2::ProcessFailure::kIgnore:
      return;
    case webview2::ProcessFailure::kReload: {
      // Each window's own gate refuses a reload when its page stopped again soon after the last
      // restart, so a page that keeps failing is not reloaded in a loop.
      if (!window->restart_gate().may_restart(std::chrono::steady_clock::now())) {
        std::fprintf(stderr, "vemtra: the page of window %s stopped again at once; not reloading\n",
                     window->label().c_str());
        return;
      }
      std::fprintf(stderr, "vemtra: the page of window %s stopped; reloading\n",
                   window->label().c_str());
      // The web view may already be detached, in which case there is nothing to reload.
      if (window->web_view() != nullptr) {
        window->web_view()->Navigate(windows::widen(app_origin_ + "/" + window->url() +
                                                    std::string(webview2::kRestartedQuery))
                                         .c_str());
      }
      return;
    }
    case webview2::ProcessFailure::kRecreate:
      // Raised by every web view: the first one starts over for all.
      if (recreating_) return;
      if (!browser_restarts_.may_restart(std::chrono::steady_clock::now())) {
        std::fprintf(stderr, "vemtra: the web engine stopped again at once; not restarting it\n");
        return;
      }
      // Set before posting so failures reported by the other web views before the task runs are
      // ignored.
      recreating_ = true;
      // Not from inside the failing engine's own event.
      post([this] { recreate_views(); });
      return;
  }
}

void WebView2Host::recreate_views() {
  std::fprintf(stderr, "vemtra: the web engine stopped; starting it again\n");
  // Every window drops its controller of the failed engine before the environment is released and
  // a new one requested.
  for (WebView2Window* window : windows_.all()) window->detach_view();
  environment_.reset();
  const HRESULT started =
      start_environment([this](HRESULT result, ComPtr<ICoreWebView2Environment> env) {
        recreating_ = false;
        if (FAILED(result) || !env) {
          std::fprintf(stderr, "vemtra: the web engine could not be started again: %s\n",
                       hresult_text(FAILED(result) ? result : E_FAIL).c_str());
          return;
        }
        environment_ = std::move(env);
        // Each window still in the list gets a new web view on the restarted page; a failure is
        // only logged and leaves that window without a view.
        for (WebView2Window* window : windows_.all()) {
          const std::string label = window->label();
          start_view(window->id(), window->url() + std::string(webview2::kRestartedQuery),
                     [label](HRESULT view) {
                       if (FAILED(view)) {
                         std::fprintf(stderr, "vemtra: the web view of window %s: %s\n",
                                      label.c_str(), hresult_text(view).c_str());
                       }
                     });
        }
      });
  // The request itself failed, so the flag is cleared here to let a later failure try again.
  if (FAILED(started)) {
    recreating_ = false;
    std::fprintf(stderr, "vemtra: the web engine could not be started again: %s\n",
                 hresult_text(started).c_str());
  }
}

}  // namespace

Result<std::unique_ptr<WindowHost>> make_window_host(const WindowHostOptions& opts,
                                                     WebHandler& handler) {
  // The loader stays loaded, as create_environment_ points into it for the host's whole life.
  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  if (loader == nullptr) return Error{"WebView2Loader.dll: " + windows::last_error_text()};
  // The runtime is checked first so a missing runtime is reported with its own message before
  // anything else is set up.
  Result<std::string> version = runtime_version(loader);
  if (!version) return version.error();
  const auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) return Error{"WebView2Loader.dll: " + windows::last_error_text()};

  // The engine's objects live in this thread's single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // COM must be set up on this thread before init, whose environment and web views are created and
  // answered in this apartment.
  if (FAILED(com)) return Error{"COM: " + hresult_text(com)};
  // Sizes are the monitors' own pixels; the scale factor converts.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  auto host = std::make_unique<WebView2Host>(opts, handler, create);
  // init pumps messages and waits for the engine, so it runs only after COM and DPI awareness are
  // set.
  Status status = host->init();
  if (!status.ok()) return status.error();
  return std::unique_ptr<WindowHost>(std::move(host));
}

}  // namespace vemtra::platform
