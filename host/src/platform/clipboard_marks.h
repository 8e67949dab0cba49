// The marks a program puts beside its content to keep clipboard tools away
// from it, as every clipboard source looks for them. Formats are named the
// same way by X11 targets, Wayland types and registered Windows formats.
#pragma once

#include <array>
#include <string_view>

namespace vemtra::platform {

// Offered at all, whatever they hold: the content is not to be monitored.
inline constexpr std::array<std::string_view, 2> kExcludingFormats = {
    "ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore"};

// The password-manager hint: the content is a secret when the hint holds
// exactly kPasswordHintSecret.
inline constexpr std::string_view kPasswordHintFormat = "x-kde-passwordManagerHint";
inline constexpr std::string_view kPasswordHintSecret = "secret";

// Windows' history and cloud formats: the content is kept out when one of
// them holds the DWORD 0 (what password managers set there).
inline constexpr std::array<std::string_view, 2> kZeroMeansExcludedFormats = {
    "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"};

}  // namespace vemtra::platform
