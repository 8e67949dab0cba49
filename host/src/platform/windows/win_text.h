// Text at the Win32 boundary: UTF-8 inside the host, UTF-16 in every wide
// Win32 call, and the system's text for an error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vemtra::platform::windows {

// REQUIRES: nothing; invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// The system's message for a Win32 error code, without the line break
// FormatMessage ends it with; "Windows error code <n>" when there is none.
// Codes of a library with messages of its own (WinHTTP's 12xxx) are looked
// up in `module` first.
std::string error_text(DWORD code, HMODULE module = nullptr);

// error_text(GetLastError()).
std::string last_error_text();

// The text of a COM result: a Win32 error wrapped in one reads as that
// error.
std::string hresult_text(HRESULT result);

}  // namespace vemtra::platform::windows
