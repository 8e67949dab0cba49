// How a file's GET URL hands it to a browser: shown in place, or saved. Its
// own header, so that the request checks need not include the store.
#pragma once

#include "base/names.h"

namespace vemtra::service::storage {

enum class Disposition { kInline, kAttachment };
inline constexpr Names<Disposition, 2> kDispositionNames{
    {{Disposition::kInline, "inline"}, {Disposition::kAttachment, "attachment"}}};

}  // namespace vemtra::service::storage
