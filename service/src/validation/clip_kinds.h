// The closed sets a clip is described by, each with its one table of words.
// Requests and replies carry the words, and the database keeps the same
// words in its rows.
#pragma once

#include <string_view>

#include "base/names.h"

namespace vemtra::service::validation {

enum class ContentType { kText, kLink, kCode, kImage, kFile };
inline constexpr Names<ContentType, 5> kContentTypeNames{{{ContentType::kText, "text"},
                                                          {ContentType::kLink, "link"},
                                                          {ContentType::kCode, "code"},
                                                          {ContentType::kImage, "image"},
                                                          {ContentType::kFile, "file"}}};

// The device a clip was made on.
enum class DeviceSource { kDesktop, kMobile };
inline constexpr Names<DeviceSource, 2> kDeviceSourceNames{
    {{DeviceSource::kDesktop, "desktop"}, {DeviceSource::kMobile, "mobile"}}};

// The devices a clip is meant for.
enum class Target { kAll, kDesktop, kMobile };
inline constexpr Names<Target, 3> kTargetNames{
    {{Target::kAll, "all"}, {Target::kDesktop, "desktop"}, {Target::kMobile, "mobile"}}};

inline std::string_view name(ContentType value) { return name_of(kContentTypeNames, value); }
inline std::string_view name(DeviceSource value) { return name_of(kDeviceSourceNames, value); }
inline std::string_view name(Target value) { return name_of(kTargetNames, value); }

// What a stored file is shown as: a picture for image/* types, else a file.
inline ContentType file_content_type(std::string_view mime) {
  return mime.substr(0, 6) == "image/" ? ContentType::kImage : ContentType::kFile;
}

}  // namespace vemtra::service::validation
