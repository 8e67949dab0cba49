// The Windows Credential Manager: one generic credential per entry, named by
// its target, whose secret is the value as UTF-16LE without a terminator.
#include <windows.h>
// After windows.h:
#include <wincred.h>

#include <cstring>

#include "common/utf8.h"
#include "platform/credentials.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform {
namespace {

// Copied into a writable array in write, because the credential's Comment field takes a non-const
// pointer.
constexpr wchar_t kComment[] = L"vemtra";

// Known codes are named in the message, and any other code is given in decimal: 5 gives "Platform
// secure storage failure: Windows error code 5".
Error store_error(DWORD code) {
  switch (code) {
    case ERROR_NO_SUCH_LOGON_SESSION:
      return Error{"Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"};
    case ERROR_INVALID_PARAMETER:
      return Error{"Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"};
    case ERROR_INVALID_FLAGS:
      return Error{"Platform secure storage failure: Windows ERROR_INVALID_FLAGS"};
    case ERROR_BAD_USERNAME:
      return Error{"Platform secure storage failure: Windows ERROR_BAD_USERNAME"};
    default:
      return Error{"Platform secure storage failure: Windows error code " + std::to_string(code)};
  }
}

// Zeroes the bytes before they go back to the allocator, in a way the
// compiler may not drop as a dead store.
void wipe(void* data, std::size_t size) { SecureZeroMemory(data, size); }

class WinCredStore final : public CredentialStore {
 public:
  // The entry is found by target alone, so the user argument is ignored. A missing entry is an
  // empty value, not an error.
  Result<std::optional<std::string>> read(const std::string& target, const std::string&) override {
    CREDENTIALW* credential = nullptr;
    if (!CredReadW(windows::widen(target).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      const DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
      return store_error(code);
    }
    // The blob size is in bytes and is halved into UTF-16 units. With 7 bytes, 3 units take 6
    // bytes, and the odd byte makes the read fail below.
    const DWORD size = credential->CredentialBlobSize;
    std::u16string units(size / 2, u'\0');
    if (size > 0) std::memcpy(units.data(), credential->CredentialBlob, units.size() * 2);
    // The system's copy is zeroed before CredFree, so the secret does not stay in freed memory.
    wipe(credential->CredentialBlob, size);
    CredFree(credential);
    std::optional<std::string> value = utf8::from_utf16(units, false);
    wipe(units.data(), units.size() * 2);
    // The checks come after both wipes, so each path out leaves both buffers cleared.
    if (size % 2 != 0 || !value) return Error{"Data is not UTF-8 encoded"};
    return value;
  }

  Status write(const std::string& target, const std::string& user,
               const std::string& value) override {
    std::wstring wide_target = windows::widen(target);
    std::wstring wide_user = windows::widen(user);
    std::wstring secret = windows::widen(value);
    // A local copy of kComment that Comment can point at.
    wchar_t comment[sizeof kComment / sizeof kComment[0]];
    std::memcpy(comment, kComment, sizeof kComment);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = wide_target.data();
    credential.UserName = wide_user.data();
    credential.Comment = comment;
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    // No terminator is stored: "ab" is 4 bytes, and read turns those bytes back into exactly two
    // units.
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<BYTE*>(secret.data());
    const bool written = CredWriteW(&credential, 0);
    // The code is read straight after CredWriteW, before the wipe runs.
    const DWORD code = GetLastError();
    wipe(secret.data(), secret.size() * sizeof(wchar_t));
    if (!written) return store_error(code);
    return {};
  }

  // A missing entry counts as removed, so removing twice succeeds.
  Status remove(const std::string& target, const std::string&) override {
    if (CredDeleteW(windows::widen(target).c_str(), CRED_TYPE_GENERIC, 0)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return {};
    return store_error(code);
  }
};

}  // namespace

// The argument is unused, and each store holds no state of its own.
std::unique_ptr<CredentialStore> make_credential_store(const std::string&) {
  return std::make_unique<WinCredStore>();
}

}  // namespace vemtra::platform
