/*
 * Drives Dispatcher end to end against fake windows, a recording opener and a temporary Downloads
 * folder. Each test sends bridge calls through the fixture's call helper and checks the answer
 * text, the JSON value and what the fakes recorded. The fixture's spawn runs work inline, so every
 * reply arrives before dispatch returns; one test builds its own dispatcher with detached threads
 * and staggered delays to show that saves still land in order.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/clipboard_picture.h"
#include "common/version.h"
#include "platform/dummy/fake_window.h"
#include "platform/dummy/recording_opener.h"

namespace vemtra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once from sharing a folder; TearDown removes
    // it.
    home_ = fs::temp_directory_path() / ("vemtra-dispatch-" + std::to_string(::getpid()));
    fs::create_directories(home_ / "Downloads");

    config_ = build_app_config().value();
    main_ = static_cast<platform::FakeWindow*>(host_.create_window(config_.main_window).value());
    // A fixed work area for window calls; actions is cleared so only what later calls do is
    // recorded.
    main_->area = platform::Rect{0, 0, 1920, 1040};
    main_->actions.clear();
    credentials_ = platform::make_credential_store(config_.identifier);
    clipboard_ = platform::make_clipboard_writer();
    // Services given in HostServices' field order: config, window host, credentials, clipboard,
    // opener, viewer key, spawn, sleep, downloads folder, desktop facts, pictures, capture gate
    // and tooltip setter.
    dispatcher_ = std::make_unique<Dispatcher>(HostServices{
        &config_, &host_, credentials_.get(), clipboard_.get(), &opener_, &viewer_key_,
        [](const std::function<void()>& work) {
          work();  // the fake host answers posts at once, so this stays synchronous
          return Status();
        },
        [](std::chrono::milliseconds) {}, [this] { return Result<fs::path>(home_ / "Downloads"); },
        &desktop_, &pictures_, &gate_,
        [this](const std::string& text) { tooltips_.push_back(text); }});
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs one call and returns its answer.
  Result<json> call(const std::string& name, const std::string& body = "{}",
                    const std::string& content_type = "application/json",
                    std::map<std::string, std::string> headers = {},
                    platform::Window* caller = nullptr) {
    // Every call carries a content type; the JSON default with body "{}" suits commands that take
    // no arguments.
    headers["content-type"] = content_type;
    std::optional<Result<json>> answer;
    dispatcher_->dispatch(name, caller ? *caller : *main_,
                          CallData{std::move(headers), {body.begin(), body.end()}},
                          [&answer](Result<json> r) { answer.emplace(std::move(r)); });
    // An empty optional after dispatch means the reply never ran; the inline spawn makes every
    // reply due by now.
    EXPECT_TRUE(answer.has_value()) << name << " never answered";
    return answer ? std::move(*answer) : Result<json>(Error{"no answer"});
  }

  fs::path home_;
  AppConfig config_;
  platform::FakeWindowHost host_;
  platform::FakeWindow* main_ = nullptr;
  platform::RecordingOpener opener_;
  ViewerKey viewer_key_;
  DesktopFacts desktop_;
  NewestPicture pictures_;
  CaptureGate gate_;
  std::vector<std::string> tooltips_;
  std::unique_ptr<platform::CredentialStore> credentials_;
  std::unique_ptr<platform::ClipboardWriter> clipboard_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(DispatcherTest, NamesOutsideThePermittedSetDoNotExist) {
  for (const char* name : {"window.show", "window.set_size", "clipboard.read_text",
                           "global_shortcut.register", "SAVE_BEGIN", "Save_Begin", ""}) {
    Result<json> r = call(name);
    ASSERT_FALSE(r.ok()) << name;
    // The message repeats the name exactly as sent, the empty name included.
    EXPECT_EQ(r.error().message, "unknown command: " + std::string(name));
  }
  // Unknown names reach no window.
  EXPECT_TRUE(main_->actions.empty());
}

// Each row names the fault it catches: a call that must fail before the
// command runs, with the text naming the command and the argument.
TEST_F(DispatcherTest, BadArgumentsFailWithTextNamingCommandAndArgument) {
  // Shared by the four durationMs rows: a fraction, a negative, a float-typed whole number and a
  // string all give this one text.
  const std::string whole_ms =
      "command resize_window: invalid argument durationMs: expected a whole number of at least 0, "
      "or null";
  // content_type defaults to JSON; only the raw-body save_begin row overrides it.
  struct Case {
    const char* name;
    const char* body;
    std::string error;
    const char* content_type = "application/json";
  } cases[] = {
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":280.5})",
       whole_ms},
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":-1})", whole_ms},
      // 280.0 is a float to the JSON parser, not the whole number a page sends.
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":280.0})",
       whole_ms},
      {"resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":"280"})",
       whole_ms},
      {"resize_window", R"({"height":600,"resizable":true})",
       "command resize_window: missing required argument width"},
      {"resize_window", R"({"width":0,"height":600,"resizable":true})",
       "command resize_window: invalid argument width: expected a number greater than 0"},
      {"resize_window", R"({"width":440,"height":600,"resizable":"yes"})",
       "command resize_window: invalid argument resizable: expected a boolean"},
      {"resize_window", R"({"width":440,"height":600,"resizable":false,"minWidth":-5})",
       "command resize_window: invalid argument minWidth: expected a number of at least 0, or "
       "null"},
      {"save_begin", R"({"filename":"a.txt"})",
       "command save_begin: missing required argument fileName"},
      {"save_begin", R"({"fileName":7})",
       "command save_begin: invalid argument fileName: expected a string"},
      {"save_begin", "abc", "command save_begin: expected JSON arguments",
       "application/octet-stream"},
      {"secret_set", R"({"account":"e2ee"})",
       "command secret_set: missing required argument value"},
      {"secret_set", R"({"account":"e2ee","value":null})",
       "command secret_set: missing required argument value"},
      {"download_file", R"({"url":"https://x/y"})",
       "command download_file: missing required argument fileName"},
      {"download_file", R"({"url":"https://x/y","fileName":"a"})",
       "command download_file: missing required argument size"},
      {"download_file", R"({"url":"https://x/y","fileName":"a","size":1.5})",
       "command download_file: invalid argument size: expected a whole number of at least 0"},
      {"viewer_key_set", R"({"value":42})",
       "command viewer_key_set: invalid argument value: expected a string or null"},
      {"secret_get", R"(["e2ee"])", "command secret_get: arguments must be a JSON object"},
      {"secret_get", R"({"account":)", "command secret_get: arguments must be a JSON object"},
  };
  for (const Case& c : cases) {
    Result<json> r = call(c.name, c.body, c.content_type);
    ASSERT_FALSE(r.ok()) << c.name << " " << c.body;
    EXPECT_EQ(r.error().message, c.error) << c.body;
  }
  // No row reached a window or wrote a file: argument checks run before any side effect.
  EXPECT_TRUE(main_->actions.empty());
  EXPECT_TRUE(fs::is_empty(home_ / "Downloads"));
}

TEST_F(DispatcherTest, AFractionalDurationFailsBeforeTheWindowMoves) {
  Result<json> r =
      call("resize_window", R"({"width":440,"height":600,"resizable":true,"durationMs":280.5})");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("durationMs"), std::string::npos);
  EXPECT_TRUE(main_->actions.empty());

  // Valid minimum sizes and no durationMs: the resize goes through.
  r = call("resize_window",
           R"({"width":440,"height":600,"resizable":true,"minWidth":360,"minHeight":420})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // A finished resize answers null and leaves the inner width at the requested 440.
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(main_->rects.size(), 17u);
  EXPECT_EQ(main_->inner.width, 440);
}

TEST_F(DispatcherTest, SaveAppendWithAJsonBodyWritesNothing) {
  // save_begin answers the path it will write; appends grow path plus ".part" until finish.
  Result<json> begun = call("save_begin", R"({"fileName":"a.txt"})");
  ASSERT_TRUE(begun.ok()) << begun.error().message;
  const std::string path = begun->get<std::string>();
  // Replaces the path's leading "/" with %2F to show that the x-path header is percent-decoded
  // before use.
  const std::string encoded = "%2F" + path.substr(1);  // any percent form decodes the same
  Result<json> r =
      call("save_append", R"({"bytes":[1,2,3]})", "application/json", {{"x-path", encoded}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "expected raw bytes");
  // The refused append left the part file empty.
  EXPECT_EQ(fs::file_size(path + ".part"), 0u);

  // The same call with a raw body appends its three bytes.
  r = call("save_append", "abc", "application/octet-stream", {{"x-path", encoded}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(fs::file_size(path + ".part"), 3u);
}

TEST_F(DispatcherTest, SavesRunOnWorkersInTheOrderTheyArrived) {
  // Real threads, each started later than the one before would need to be
  // slower to win: appends must still land in order and the last answer
  // must come from finish.
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::string> answers;
  std::atomic<int> started{0};
  // A dispatcher of its own whose spawn starts real detached threads; desktop facts, pictures,
  // gate and tooltip stay unset.
  Dispatcher threaded(HostServices{
      &config_, &host_, credentials_.get(), clipboard_.get(), &opener_, &viewer_key_,
      [&started](std::function<void()> work) {
        const int n = started++;
        std::thread([n, work = std::move(work)] {
          // Even-numbered starts sleep 30 ms first, so without the save chain the first append
          // (n=1) would run before save_begin (n=0).
          std::this_thread::sleep_for(std::chrono::milliseconds(n % 2 == 0 ? 30 : 0));
          work();
        }).detach();
        return Status();
      },
      [](std::chrono::milliseconds) {}, [this] { return Result<fs::path>(home_ / "Downloads"); }});
  auto send = [&](const std::string& name, const std::string& body, const std::string& type,
                  std::map<std::string, std::string> headers) {
    headers["content-type"] = type;
    threaded.dispatch(name, *main_, CallData{std::move(headers), {body.begin(), body.end()}},
                      [&](Result<json> r) {
                        std::lock_guard lock(mutex);
                        answers.push_back(r.ok() ? r->dump() : "error: " + r.error().message);
                        answered.notify_all();
                      });
  };
  send("save_begin", R"({"fileName":"ordered.txt"})", "application/json", {});
  const std::string path = (home_ / "Downloads" / "ordered.txt").string();
  const std::string encoded = "%2F" + path.substr(1);
  for (const std::string piece : {"one,", "two,", "three,", "four"}) {
    send("save_append", piece, "application/octet-stream", {{"x-path", encoded}});
  }
  send("save_finish", json{{"path", path}}.dump(), "application/json", {});
  std::unique_lock lock(mutex);
  // Six answers: begin, four appends and finish; the ten-second limit keeps a hang from blocking
  // the run.
  ASSERT_TRUE(
      answered.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == 6; }));
  // The last reply is finish's path, so no append answered after it.
  EXPECT_EQ(answers.back(), json(path).dump());
  std::ifstream saved(path);
  std::string content((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "one,two,three,four");
}

TEST_F(DispatcherTest, ViewerKeyIsSharedByBothWindows) {
  platform::Window* viewer = host_.create_window(viewer_window_options("x")).value();
  EXPECT_TRUE(call("viewer_key_get")->is_null());
  // The value is a JSON text kept as a string; the viewer window reads back that same string.
  ASSERT_TRUE(call("viewer_key_set", R"({"value":"{\"k\":1}"})").ok());
  EXPECT_EQ(call("viewer_key_get", "{}", "application/json", {}, viewer).value(),
            json(R"({"k":1})"));
  for (const char* empty : {"", "{}", R"({"value":null})"}) {  // left out or null empties it
    ASSERT_TRUE(call("viewer_key_set", R"({"value":"k"})").ok());
    ASSERT_TRUE(call("viewer_key_set", empty).ok()) << empty;
    EXPECT_TRUE(call("viewer_key_get", "{}", "application/json", {}, viewer)->is_null()) << empty;
  }
}

// The page fetches a copied picture once, and only the newest: an older id
// or a second fetch would hand out bytes that are no longer the clipboard's.
TEST_F(DispatcherTest, CopiedPictureIsHandedOverOnceAndOnlyTheNewest) {
  // The length is passed so the string keeps its zero byte; the answer must match byte for byte.
  const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  const std::uint64_t older = pictures_.keep(std::make_shared<const std::string>("older"));
  const std::uint64_t newest = pictures_.keep(std::make_shared<const std::string>(png));
  // The older id fails once a newer picture has been kept.
  EXPECT_EQ(call("clipboard_picture", json{{"id", older}}.dump()).error().message,
            kPictureGoneMessage);

  Result<json> fetched = call("clipboard_picture", json{{"id", newest}}.dump());
  ASSERT_TRUE(fetched.ok()) << fetched.error().message;
  ASSERT_TRUE(fetched.value().is_binary());
  const auto& bytes = fetched.value().get_binary();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), png);

  // A second fetch of the newest id fails because take forgot the picture.
  EXPECT_EQ(call("clipboard_picture", json{{"id", newest}}.dump()).error().message,
            kPictureGoneMessage);
  // A string id fails in the argument reader before take runs; rfind at 0 checks only the
  // message's start.
  EXPECT_EQ(call("clipboard_picture", R"({"id":"1"})")
                .error()
                .message.rfind("command clipboard_picture: invalid argument id", 0),
            0u)
      << "a bad id fails as every bad argument does";
}

TEST_F(DispatcherTest, SecretsRoundTripAndMissingIsNull) {
  EXPECT_TRUE(call("secret_get", R"({"account":"e2ee"})")->is_null());
  // Escaped Unicode, a surrogate pair included, round-trips through the credential store as UTF-8.
  ASSERT_TRUE(call("secret_set", R"({"account":"e2ee","value":"k\u00e9y \ud83d\udd11"})").ok());
  EXPECT_EQ(call("secret_get", R"({"account":"e2ee"})").value(), json("k\u00e9y \U0001F511"));
  ASSERT_TRUE(call("secret_delete", R"({"account":"e2ee"})").ok());
  // Deleting an absent secret succeeds too.
  ASSERT_TRUE(call("secret_delete", R"({"account":"e2ee"})").ok());
  EXPECT_TRUE(call("secret_get", R"({"account":"e2ee"})")->is_null());
}

TEST_F(DispatcherTest, OpenerTakesOnlyMailTelAndWebUrls) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "vemtra://localhost/",
                          "smb://host/share", "httpx://a", "/usr/bin/xterm"}) {
    Result<json> r = call("opener.open_url", json{{"url", url}}.dump());
    EXPECT_FALSE(r.ok()) << url;
  }
  // No refused URL reached the opener.
  EXPECT_TRUE(opener_.opened.empty());
  for (const char* url :
       {"https://a.example/x", "http://127.0.0.1:8790", "MAILTO:a@b.c", "tel:+4912"}) {
    EXPECT_TRUE(call("opener.open_url", json{{"url", url}}.dump()).ok()) << url;
  }
  EXPECT_EQ(opener_.opened.size(), 4u);
}

TEST_F(DispatcherTest, ViewerWindowIsCreatedOnceAndReachableByLabel) {
  ASSERT_TRUE(call("window.create_viewer", R"({"title":"report.pdf"})").ok());
  // A second viewer is refused while the first exists, whatever its title.
  Result<json> again = call("window.create_viewer", R"({"title":"b.png"})");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "a window labelled viewer already exists");
  EXPECT_EQ(call("window.labels").value(), json({"main", "viewer"}));

  platform::FakeWindow* viewer = host_.fake("viewer");
  EXPECT_EQ(viewer->window_title, "report.pdf");
  EXPECT_TRUE(viewer->resizable);
  EXPECT_EQ(viewer->min_size, (platform::LogicalSize{420, 320}));
  // The label argument aims a window.* call at a window other than the caller.
  ASSERT_TRUE(call("window.minimize", R"({"label":"viewer"})").ok());
  EXPECT_TRUE(viewer->minimized);
  EXPECT_FALSE(main_->minimized);
  // An unknown label fails with its name.
  EXPECT_EQ(call("window.is_visible", R"({"label":"nope"})").error().message,
            "no window labelled nope");
}

TEST_F(DispatcherTest, CaptureRulesReachTheWatchersGateAndTheTrayItsTooltip) {
  const std::vector<std::string> keepassx{"keepassx"};
  ASSERT_EQ(call("clipboard.capture", R"({"paused":false,"excluded":["KeePassX"]})").value(),
            json(nullptr));
  EXPECT_TRUE(gate_.open());
  // The rule was sent as "KeePassX" and the gate is asked about "keepassx", so this expects the
  // gate to match program names regardless of letter case.
  EXPECT_FALSE(gate_.admits(keepassx));
  ASSERT_TRUE(call("clipboard.capture", R"({"paused":true,"excluded":[]})").ok());
  EXPECT_FALSE(gate_.open());
  // One non-string entry refuses the whole call.
  EXPECT_EQ(call("clipboard.capture", R"({"paused":false,"excluded":["a",1]})").error().message,
            "command clipboard.capture: invalid argument excluded: expected an array of strings");
  EXPECT_FALSE(gate_.open()) << "a refused call left the rules as they were";

  ASSERT_TRUE(call("tray.set_tooltip", R"({"text":"vemtra · paused"})").ok());
  EXPECT_EQ(tooltips_, std::vector<std::string>{"vemtra · paused"});
}

TEST_F(DispatcherTest, DesktopFactsAreNullUntilKnownAndQuitEndsTheLoop) {
  // Before the app learns anything, each fact is null.
  EXPECT_EQ(
      call("app.desktop").value(),
      json({{"trayShown", nullptr}, {"shortcutWorks", nullptr}, {"clipboardOwners", nullptr}}));
  desktop_.tray_shown = false;
  desktop_.shortcut_works = true;
  desktop_.clipboard_owners = false;
  EXPECT_EQ(call("app.desktop").value(),
            json({{"trayShown", false}, {"shortcutWorks", true}, {"clipboardOwners", false}}));

  EXPECT_EQ(call("app.quit").value(), json(nullptr));
  // quit is recorded once, and the fake loop's run then returns the status 0.
  EXPECT_EQ(host_.quits, 1);
  EXPECT_EQ(host_.run(), 0);
}

TEST_F(DispatcherTest, ApplicationFactsAndImageWrites) {
  EXPECT_EQ(call("app.name").value(), json("vemtra"));
  EXPECT_EQ(call("app.version").value(), json(kVersion));
  // A JSON body is refused before the size headers are read.
  EXPECT_EQ(call("clipboard.write_image", "{}").error().message, "expected raw bytes");
  const std::string pixel(4, '\xff');
  const auto no_height =
      call("clipboard.write_image", pixel, "application/octet-stream", {{"x-width", "1"}});
  EXPECT_EQ(no_height.error().message, "missing x-width or x-height header");
  EXPECT_TRUE(call("clipboard.write_image", pixel, "application/octet-stream",
                   {{"x-width", "1"}, {"x-height", "1"}})
                  .ok());
  // The same four bytes that pass for 1 by 1 fail for 2 by 1, so the writer checks the body
  // against the size.
  EXPECT_FALSE(call("clipboard.write_image", pixel, "application/octet-stream",
                    {{"x-width", "2"}, {"x-height", "1"}})
                   .ok());
}

}  // namespace
}  // namespace vemtra
