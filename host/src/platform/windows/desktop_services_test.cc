// The global shortcut and the opener on the Win32 services as Wine provides
// them. Wine keeps hotkeys to its own desktop, so a press is a posted
// WM_HOTKEY; the registration and its conflicts are the system's.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/hotkey.h"
#include "platform/opener.h"
#include "platform/windows/message_pump.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr Shortcut kShortcut{.control = true, .shift = true, .alt = false, .key = 'V'};

TEST(Win32Hotkey, RegisteredOnceDeliveredToItsCallbackAndReleased) {
  int presses = 0;
  Result<std::unique_ptr<Hotkey>> held = register_hotkey(kShortcut, [&] { ++presses; });
  ASSERT_TRUE(held.ok()) << held.error().message;

  // Another holder of the same keys (a second copy, another program).
  Result<std::unique_ptr<Hotkey>> second = register_hotkey(kShortcut, [] {});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, windows::error_text(ERROR_HOTKEY_ALREADY_REGISTERED));

  const HWND receiver = FindWindowExW(HWND_MESSAGE, nullptr, L"vemtra-hotkey", nullptr);
  ASSERT_NE(receiver, nullptr);
  const LPARAM keys = MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'V');
  // A press of some other registration of the same window is not ours.
  PostMessageW(receiver, WM_HOTKEY, 7, keys);
  PostMessageW(receiver, WM_HOTKEY, 1, keys);
  PostMessageW(receiver, WM_HOTKEY, 1, keys);
  windows::pump_until([&] { return presses >= 2; }, milliseconds(5000));
  // Anything still queued is handled before counting.
  windows::pump_until([] { return false; }, milliseconds(100));
  EXPECT_EQ(presses, 2);

  held->reset();
  Result<std::unique_ptr<Hotkey>> again = register_hotkey(kShortcut, [] {});
  EXPECT_TRUE(again.ok()) << "the keys are free once the holder is gone: "
                          << (again.ok() ? "" : again.error().message);
}

TEST(Win32Opener, AMissingFileIsNamedInItsError) {
  std::unique_ptr<Opener> opener = make_opener();
  const fs::path folder =
      fs::temp_directory_path() / ("vemtra-opener-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const fs::path missing = folder / L"r\u00e9sum\u00e9.pdf";
  Status shown = opener->show_in_folder(missing);
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error().message, "no such file: " + windows::narrow(missing.wstring()))
      << "the path in UTF-8, whatever the system's code page";
  EXPECT_FALSE(opener->show_in_folder(folder / "no-folder" / "a.txt").ok());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vemtra::platform
