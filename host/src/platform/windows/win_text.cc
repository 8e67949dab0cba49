/*
 * Converts between the host's UTF-8 and the UTF-16 of wide Win32 calls, and turns error codes into
 * text. Each error function ends in error_text, which formats the message with FormatMessageW and
 * narrows it.
 */
#include "platform/windows/win_text.h"

#include "common/utf8.h"

namespace vemtra::platform::windows {

std::wstring widen(std::string_view utf8) {
  const std::u16string units = utf8::to_utf16(utf8);
  return {units.begin(), units.end()};
}

std::string narrow(std::wstring_view utf16) {
  // On Windows wchar_t is 16 bits, so the buffer can be viewed as char16_t; lossy mode (true)
  // turns unpaired surrogates into U+FFFD, so the result is dereferenced directly.
  const std::u16string_view units(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size());
  return *utf8::from_utf16(units, true);
}

std::string error_text(DWORD code, HMODULE module) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
          (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0),
      module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A length of 0 means no message was found, so the code number itself becomes the text.
  if (length == 0 || buffer == nullptr) return "Windows error code " + std::to_string(code);
  std::wstring message(buffer, length);
  LocalFree(buffer);
  // Trimming the trailing CR LF keeps the text on one line inside callers' messages.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.pop_back();
  }
  return narrow(message);
}

std::string last_error_text() { return error_text(GetLastError()); }

std::string hresult_text(HRESULT result) {
  // A Win32 error wrapped in an HRESULT, such as 0x80070005, has facility 7; HRESULT_CODE takes
  // its low 16 bits, 5, so the system text for error 5 is used.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
    return error_text(static_cast<DWORD>(HRESULT_CODE(result)));
  }
  return error_text(static_cast<DWORD>(result));
}

}  // namespace vemtra::platform::windows
