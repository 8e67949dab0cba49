// The Windows backend against the real Win32 services as Wine provides
// them: the Credential Manager through the secret commands, the clipboard,
// the single-instance handover between two processes, the Downloads folder,
// the tray, threads, and download_file against the stand-in service.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <wincred.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/secret_commands.h"
#include "files/download_file.h"
#include "platform/clipboard.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/single_instance.h"
#include "platform/thread.h"
#include "platform/tray.h"
#include "platform/windows/message_pump.h"
#include "platform/windows/message_window.h"
#include "platform/windows/testing/fixture_picture.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

namespace fs = std::filesystem;

// One identifier names both the credential store and every target: the target is
// "<account>.<identifier>", as the UTF-16 test reads it back, so TearDown can find whatever any
// test here wrote.
constexpr const char* kIdentifier = "app.example.vemtra-wine-test";

// Each test gets a store made for kIdentifier; TearDown deletes the three accounts the tests write
// and ignores the results. A test stopped by a failed assertion therefore leaves nothing behind,
// and the next run's first read still finds nothing.
class SecretCommandsOnWinCred : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* account : {"e2ee", "token", "odd"}) {
      (void)secret_delete(*store_, kIdentifier, account);
    }
  }
  std::unique_ptr<CredentialStore> store_ = make_credential_store(kIdentifier);
};

TEST_F(SecretCommandsOnWinCred, RoundTripAbsenceAndDeletingTwice) {
  // Absence answers an empty optional, not an error; this holds only because TearDown removed
  // "e2ee" after the previous test.
  EXPECT_EQ(secret_get(*store_, kIdentifier, "e2ee").value(), std::nullopt);
  // The bytes hold two-, three- and four-byte UTF-8 sequences; the key is beyond the 16-bit range,
  // so the UTF-16 round trip must carry a surrogate pair.
  const std::string value = "cl\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91";  // é € 🔑
  ASSERT_TRUE(secret_set(*store_, kIdentifier, "e2ee", value).ok());
  EXPECT_EQ(secret_get(*store_, kIdentifier, "e2ee").value(), value);

  ASSERT_TRUE(secret_set(*store_, kIdentifier, "token", "").ok());
  EXPECT_EQ(secret_get(*store_, kIdentifier, "token").value(), std::optional<std::string>(""))
      << "an empty value is stored, not absent";

  EXPECT_TRUE(secret_delete(*store_, kIdentifier, "e2ee").ok());
  EXPECT_TRUE(secret_delete(*store_, kIdentifier, "e2ee").ok()) << "deleting twice succeeds";
  EXPECT_EQ(secret_get(*store_, kIdentifier, "e2ee").value(), std::nullopt);
}

// Reads the stored credential straight from CredReadW to pin its layout: a generic credential
// whose user name is the account and whose blob is the value in UTF-16LE.
TEST_F(SecretCommandsOnWinCred, StoredAsAGenericCredentialInUtf16) {
  ASSERT_TRUE(secret_set(*store_, kIdentifier, "e2ee", "k\xC3\xA9").ok());
  CREDENTIALW* credential = nullptr;
  const std::wstring target = L"e2ee." + windows::widen(kIdentifier);
  ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(std::wstring(credential->UserName), L"e2ee");
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  // "k\xC3\xA9" is 'k' and U+00E9; in UTF-16LE that gives the bytes 'k', 0, 0xE9, 0, which is 4
  // bytes with no terminator.
  ASSERT_EQ(credential->CredentialBlobSize, 4u) << "UTF-16LE, no terminator";
  EXPECT_EQ(std::memcmp(credential->CredentialBlob, "k\0\xE9\0", 4), 0);
  CredFree(credential);
}

// 1280 ASCII characters become 2560 bytes of UTF-16, exactly the limit the message names, and are
// stored. 1281 become 2562 bytes and are refused with that message.
TEST_F(SecretCommandsOnWinCred, LimitsAndUnreadableBlobsFailWithTheirTexts) {
  ASSERT_TRUE(secret_set(*store_, kIdentifier, "e2ee", "old").ok());
  EXPECT_TRUE(secret_set(*store_, kIdentifier, "e2ee", std::string(1280, 'x')).ok());
  Status too_long = secret_set(*store_, kIdentifier, "e2ee", std::string(1281, 'y'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().message,
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(secret_get(*store_, kIdentifier, "e2ee").value(), std::string(1280, 'x'))
      << "a refused write leaves the old value";
  // The account becomes the credential's user name, whose limit the message gives as 513. 514
  // characters is one over, and even a read is refused with that text.
  EXPECT_EQ(secret_get(*store_, kIdentifier, std::string(514, 'a')).error().message,
            "Attribute 'user' is longer than platform limit of 513 chars");

  // Another program's blob of odd length.
  std::wstring target = L"odd." + windows::widen(kIdentifier);
  std::wstring user = L"odd";
  // Three bytes cannot be whole UTF-16 units, so the test expects secret_get to answer the error
  // text below rather than a value.
  BYTE blob[3] = {'a', 0, 'b'};
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  // Written directly with CredWriteW and local-machine persistence, not through secret_set. It
  // sits under "odd.<identifier>", so TearDown's delete of "odd" removes it too.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.CredentialBlobSize = sizeof blob;
  credential.CredentialBlob = blob;
  ASSERT_TRUE(CredWriteW(&credential, 0));
  EXPECT_EQ(secret_get(*store_, kIdentifier, "odd").error().message, "Data is not UTF-8 encoded");
}

// Puts `text` on the clipboard together with the format `mark` (holding
// `mark_value` as a DWORD), as a password manager does.
void copy_marked(const std::string& text, const wchar_t* mark, DWORD mark_value) {
  // The message window becomes the clipboard owner: EmptyClipboard hands ownership to the window
  // passed to OpenClipboard.
  auto owner = windows::MessageWindow::create(L"vemtra-test-owner", L"", nullptr);
  ASSERT_TRUE(owner.ok());
  ASSERT_TRUE(OpenClipboard((*owner)->hwnd()));
  EmptyClipboard();
  const std::wstring wide = windows::widen(text);
  // The size counts the terminating zero: "secret" is 6 UTF-16 units plus 1, which is 14 bytes.
  HGLOBAL text_memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(text_memory), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(text_memory);
  SetClipboardData(CF_UNICODETEXT, text_memory);
  if (mark != nullptr) {
    HGLOBAL mark_memory = GlobalAlloc(GMEM_MOVEABLE, sizeof mark_value);
    std::memcpy(GlobalLock(mark_memory), &mark_value, sizeof mark_value);
    GlobalUnlock(mark_memory);
    // RegisterClipboardFormatW answers the same format id for the same name in every process, so
    // the source can recognise the mark by its name alone.
    SetClipboardData(RegisterClipboardFormatW(mark), mark_memory);
  }
  CloseClipboard();
}

TEST(Win32Clipboard, WritesMoveTheSequenceNumberAndReadBack) {
  std::unique_ptr<ClipboardSource> source = make_clipboard_source();
  std::unique_ptr<ClipboardWriter> writer = make_clipboard_writer();
  ASSERT_NE(writer, nullptr);
  // The number is taken before the write, because the write must move it to any other value.
  const std::uint32_t before = source->sequence_number();
  const std::string text = "a \xF0\x9F\x98\x80 b";
  ASSERT_TRUE(writer->write_text(text).ok());
  EXPECT_NE(source->sequence_number(), before);
  EXPECT_EQ(source->read_text(), text);
  EXPECT_FALSE(source->offers_excluded_content());
  // The writer's own window owns what it wrote: the owner is this program,
  // named by its image without ".exe".
  wchar_t self[MAX_PATH];
  // GetModuleFileNameW with no module gives the running executable's path. Its stem drops the
  // folder and ".exe", which is the form owner_names answers.
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_TRUE(source->knows_owners());
  EXPECT_EQ(source->owner_names(), std::vector<std::string>{fs::path(self).stem().string()});

  // The 1×1 image takes four bytes for its one pixel.
  const std::uint8_t red_pixel[4] = {255, 0, 0, 255};
  ASSERT_TRUE(writer->write_image(1, 1, red_pixel).ok());
  EXPECT_EQ(source->read_text(), std::nullopt) << "a picture alone is no text";
  // The 1 MiB limit is irrelevant here, since a picture the writer put there comes back as kOwn
  // without its bytes.
  EXPECT_EQ(source->read_picture(1 << 20).kind, ClipboardPicture::Kind::kOwn)
      << "our own picture is known as ours, not read back";
  EXPECT_FALSE(writer->write_image(2, 1, red_pixel).ok()) << "size mismatch is refused";
}

TEST(Win32Clipboard, ExclusionMarksAreHonoured) {
  struct Case {
    const wchar_t* mark;
    DWORD value;
    bool excluded;
  };
  // Four marks exclude with the value 0. "CanIncludeInClipboardHistory" set to 1 does not exclude,
  // so for that format the value decides, not its mere presence. No mark at all is not excluded.
  const Case cases[] = {
      {L"ExcludeClipboardContentFromMonitorProcessing", 0, true},
      {L"Clipboard Viewer Ignore", 0, true},
      {L"CanIncludeInClipboardHistory", 0, true},
      {L"CanUploadToCloudClipboard", 0, true},
      {L"CanIncludeInClipboardHistory", 1, false},
      {nullptr, 0, false},
  };
  std::unique_ptr<ClipboardSource> source = make_clipboard_source();
  for (const Case& c : cases) {
    // copy_marked empties the clipboard first, so a mark from an earlier case never lingers into
    // the next one.
    copy_marked("secret", c.mark, c.value);
    EXPECT_EQ(source->offers_excluded_content(), c.excluded)
        << (c.mark != nullptr ? windows::narrow(c.mark) : "no mark") << " = " << c.value;
  }
}

fs::path fixture_path() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The fixture is expected beside the test executable.
  return fs::path(self).parent_path() / "vemtra-windows-fixture.exe";
}

// Starts the fixture with `arguments`; answers its process handle.
HANDLE start_fixture(const std::wstring& arguments) {
  // The path is quoted so spaces in it survive; the arguments follow unquoted as given.
  std::wstring command = L"\"" + fixture_path().wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // command.data() is passed because CreateProcessW may write into its command-line buffer.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return nullptr;
  }
  // Only the process handle is needed; closing the thread handle does not stop the process.
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Starts the fixture as a second copy; answers its process handle.
HANDLE start_second_copy(const std::string& identifier, const std::string& text) {
  // TEXT is quoted as one argument. The identifier is not quoted, so it must hold no spaces.
  return start_fixture(windows::widen(identifier) + L" \"" + windows::widen(text) + L"\"");
}

DWORD exit_code_of(HANDLE process) {
  // The wait pumps messages because the second copy's WM_COPYDATA is sent to a window on this
  // thread. A blocking wait would leave that send, and the fixture, stuck until its timeout.
  windows::pump_until([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; },
                      std::chrono::seconds(10));
  // On a timeout the process still runs and GetExitCodeProcess answers STILL_ACTIVE. The 99 stays
  // if the call fails. Neither matches the 0 or 3 the tests expect.
  DWORD code = 99;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

TEST(Win32SingleInstance, ASecondProcessHandsOverAndEnds) {
  std::optional<std::string> received;
  // `first` keeps the mutex and the receiver window alive until the test ends, so the fixture sees
  // a running copy.
  Result<InstanceCheck> first =
      check_single_instance("test.handover", "", [&](const std::string& text) { received = text; });
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_FALSE(first->handed_over());

  // The fixture finds the receiver, sends the text and exits 0. The handler sets `received` while
  // exit_code_of pumps.
  HANDLE second = start_second_copy("test.handover", "C:\\work|vemtra.exe|--x");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(exit_code_of(second), 0u);
  EXPECT_EQ(received, "C:\\work|vemtra.exe|--x");
}

TEST(Win32SingleInstance, AHolderWithoutReceiverLetsTheNextCopyStart) {
  // The mutex alone, as left by a copy whose window is gone.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"test.deaf-sim");
  ASSERT_NE(mutex, nullptr);
  HANDLE second = start_second_copy("test.deaf", "x");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(exit_code_of(second), 3u);
  CloseHandle(mutex);
}

// A picture copied in another process: read back through the source
// byte for byte, refused above the limit with its size, named after the
// fixture's process, and left alone when it carries the own-copy mark.
TEST(Win32Clipboard, APictureFromAnotherProgramIsReadThroughTheSource) {
  struct Case {
    const wchar_t* mark;
    ClipboardPicture::Kind kind;
  };
  // kSize is 1 MiB plus 3, so the second read's limit of kSize - 1 is exactly one byte short.
  constexpr std::size_t kSize = (1 << 20) + 3;
  const std::string expected = windows::fixture_picture(kSize);
  std::unique_ptr<ClipboardSource> source = make_clipboard_source();
  for (const Case& c :
       {Case{L"plain", ClipboardPicture::Kind::kPng}, Case{L"own", ClipboardPicture::Kind::kOwn}}) {
    SCOPED_TRACE(windows::narrow(c.mark));
    // Both events are manual-reset and start unsignalled; the fixture's CreateEventW with the same
    // names opens these same objects.
    HANDLE set = CreateEventW(nullptr, TRUE, FALSE, windows::kPictureSetEvent);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, windows::kPictureDoneEvent);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(done, nullptr);
    HANDLE fixture = start_fixture(L"picture " + std::to_wstring(kSize) + L" " + c.mark);
    ASSERT_NE(fixture, nullptr);
    // The fixture has copied, or has ended without copying.
    const HANDLE either[] = {set, fixture};
    // Waiting on the process as well means a fixture that ends without copying wakes the test at
    // once, not after 20 seconds.
    const DWORD woke = WaitForMultipleObjects(2, either, FALSE, 20'000);

    // All reads happen before `done` is signalled, while the fixture still owns the clipboard, so
    // owner_names can name its process.
    const std::optional<std::string> text = source->read_text();
    const std::vector<std::string> owner = source->owner_names();
    const ClipboardPicture whole = source->read_picture(kSize);
    const ClipboardPicture over = source->read_picture(kSize - 1);
    // Cleanup comes before the assertions, so a failed ASSERT cannot skip releasing the fixture or
    // closing the events.
    SetEvent(done);
    const DWORD code = exit_code_of(fixture);
    CloseHandle(set);
    CloseHandle(done);

    ASSERT_EQ(woke, WAIT_OBJECT_0) << "the fixture did not copy; it ended with " << code;
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(text, std::nullopt) << "a picture alone is no text";
    EXPECT_EQ(owner, std::vector<std::string>{"vemtra-windows-fixture"});
    EXPECT_EQ(whole.kind, c.kind);
    // With the own-copy mark the source answers kOwn without reading, so its size and bytes are
    // not checked.
    if (c.kind == ClipboardPicture::Kind::kOwn) continue;  // not read at all
    EXPECT_EQ(whole.size, kSize);
    EXPECT_TRUE(whole.png == expected) << "the bytes differ: " << whole.png.size() << " read";
    // One byte over the limit: the kind is kTooLarge, the real size is still reported, and no
    // bytes are kept.
    EXPECT_EQ(over.kind, ClipboardPicture::Kind::kTooLarge);
    EXPECT_EQ(over.size, kSize);
    EXPECT_TRUE(over.png.empty());
  }
}

TEST(Win32Folders, DownloadsIsTheKnownFolder) {
  Result<fs::path> downloads = downloads_folder();
  ASSERT_TRUE(downloads.ok()) << downloads.error().message;
  EXPECT_TRUE(downloads->is_absolute());
  EXPECT_EQ(downloads->filename(), "Downloads");
}

TEST(Win32Tray, RegistersItsIconAndRemovesIt) {
  // A one-byte non-PNG image. If no icon comes of it, add_icon leaves NIF_ICON out and the tray is
  // still added.
  const std::uint8_t no_png[] = {0};
  TrayOptions options{
      "main", "vemtra", {{16, no_png}}, {{"show", "Show vemtra"}, {"", ""}, {"quit", "Quit"}}};
  Result<std::unique_ptr<Tray>> tray = make_tray(options, TrayEvents{});
  ASSERT_TRUE(tray.ok()) << tray.error().message;
  // Destroying the tray runs its destructor, which removes the icon with NIM_DELETE.
  tray->reset();
}

TEST(Win32Thread, EightMebibyteStackAndName) {
  // Most of the 8 MiB, which the default 1 MiB (or 2 MiB) stack would not hold.
  constexpr std::size_t kUse = std::size_t{6} * 1024 * 1024;
  bool ran = false;
  std::string name;
  // run_on_thread_with_stack waits for the thread to end, so `ran` and `name` may be captured by
  // reference.
  Status started = run_on_thread_with_stack(std::size_t{8} * 1024 * 1024, [&] {
    // volatile keeps both writes, which touch the first and last bytes of the 6 MiB block.
    volatile char* block = static_cast<volatile char*>(__builtin_alloca(kUse));
    block[0] = 1;
    block[kUse - 1] = 1;
    name_this_thread("clipboard-watch");
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // GetThreadDescription is looked up at run time, as name_this_thread does with its setter.
    // Where it is missing, `name` stays empty and the check below fails.
    const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description != nullptr) {
      PWSTR description = nullptr;
      if (SUCCEEDED(get_description(GetCurrentThread(), &description))) {
        name = windows::narrow(description);
        // The description string is freed with LocalFree.
        LocalFree(description);
      }
    }
    ran = true;
  });
  ASSERT_TRUE(started.ok()) << started.error().message;
  EXPECT_TRUE(ran);
  EXPECT_EQ(name, "clipboard-watch");
}

// download_file against the stand-in service, which scripts/windows-tests
// starts on loopback: VEMTRA_TEST_SERVICE is its base URL, VEMTRA_TEST_FILE_URL
// a pre-signed URL of a file whose bytes are VEMTRA_TEST_FILE_BODY.
class DownloadFromService : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"VEMTRA_TEST_SERVICE", "VEMTRA_TEST_FILE_URL", "VEMTRA_TEST_FILE_BODY"}) {
      // GTEST_SKIP inside SetUp skips the test body when any of the three variables is missing.
      if (std::getenv(name) == nullptr) GTEST_SKIP() << name << " is not set";
    }
    // The folder is named by process ID so concurrent runs do not share it, and leftovers from an
    // earlier run are removed.
    folder_ =
        fs::temp_directory_path() / ("vemtra-downloads-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
      found.push_back(windows::narrow(entry.path().filename().wstring()));
    }
    return found;
  }

  // folder_ is declared after this member, but the lambda only reads it when called, after SetUp
  // has set it.
  DownloadsFolder downloads_ = [this] { return Result<fs::path>(folder_); };
  fs::path folder_;
};

TEST_F(DownloadFromService, SavesTheBodyUnderAFreeName) {
  fs::create_directories(folder_);
  // An existing "report.pdf" forces the download to take the next free name, "report (1).pdf".
  std::ofstream(folder_ / "report.pdf") << "theirs";
  Result<std::string> saved =
      download_file(downloads_, std::getenv("VEMTRA_TEST_FILE_URL"), "report.pdf", 1u << 30);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(fs::path(windows::widen(*saved)), folder_ / "report (1).pdf");
  std::ifstream file(folder_ / "report (1).pdf", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
            std::getenv("VEMTRA_TEST_FILE_BODY"));
  // Exactly two entries: the existing file and the download, with no partial file left over.
  EXPECT_EQ(names().size(), 2u) << "no .part left";
}

TEST_F(DownloadFromService, AFailingStatusLeavesNoFile) {
  // The path is expected to answer a 4xx status; the check below fixes only the "4" prefix.
  const std::string url = std::string(std::getenv("VEMTRA_TEST_SERVICE")) + "/storage/x/0";
  Result<std::string> saved = download_file(downloads_, url, "a.txt", 1u << 30);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().message.starts_with("download failed: " + url + ": status code 4"))
      << saved.error().message;
  // Empty whether the folder was never created or was left empty.
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace vemtra::platform
