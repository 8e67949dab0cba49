// Second processes for platform_windows_test:
//   vemtra-windows-fixture IDENTIFIER TEXT
//     a second copy of the program as far as the single-instance guard is
//     concerned: tries to hand TEXT over and exits 0 when it did, 3 when it
//     would have started itself, 2 when the guard failed;
//   vemtra-windows-fixture picture SIZE plain|own
//     another program that copies a picture: owns the clipboard with
//     fixture_picture(SIZE) in the registered format "PNG" (with "own", also
//     the program's own-copy mark), signals kPictureSetEvent and stays the
//     owner until kPictureDoneEvent; exits 0, or 2 when it could not.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/clipboard.h"
#include "platform/single_instance.h"
#include "platform/windows/message_pump.h"
#include "platform/windows/message_window.h"
#include "platform/windows/testing/fixture_picture.h"
#include "platform/windows/win_text.h"

namespace {

using namespace vemtra::platform;

bool put(UINT format, std::string_view bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (memory == nullptr) return false;
  std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
  GlobalUnlock(memory);
  if (SetClipboardData(format, memory) != nullptr) return true;
  GlobalFree(memory);
  return false;
}

int copy_picture(std::size_t size, bool own) {
  auto owner = windows::MessageWindow::create(L"vemtra-fixture-owner", L"", nullptr);
  if (!owner.ok() || !OpenClipboard((*owner)->hwnd())) return 2;
  bool ok =
      EmptyClipboard() && put(RegisterClipboardFormatW(L"PNG"), windows::fixture_picture(size));
  if (own) ok = ok && put(RegisterClipboardFormatW(windows::widen(kOwnCopyType).c_str()), {"", 1});
  CloseClipboard();
  HANDLE set = CreateEventW(nullptr, TRUE, FALSE, windows::kPictureSetEvent);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, windows::kPictureDoneEvent);
  if (!ok || set == nullptr || done == nullptr) return 2;
  SetEvent(set);
  // The owner's window answers the clipboard's messages until the test is done.
  const bool released = windows::pump_until(
      [&] { return WaitForSingleObject(done, 0) == WAIT_OBJECT_0; }, std::chrono::seconds(30));
  CloseHandle(set);
  CloseHandle(done);
  return released ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "picture") {
    return copy_picture(std::strtoull(argv[2], nullptr, 10), std::string_view(argv[3]) == "own");
  }
  if (argc != 3) return 2;
  auto check = check_single_instance(argv[1], argv[2], [](const std::string&) {});
  if (!check.ok()) {
    std::fprintf(stderr, "%s\n", check.error().message.c_str());
    return 2;
  }
  return check->handed_over() ? 0 : 3;
}
