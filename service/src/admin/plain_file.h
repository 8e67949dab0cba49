// Puts a local file into the object store as an old, unencrypted upload
// would have left it, using only the store's public upload path: a grant,
// PUTs to its signed URLs (through a loopback server of this process), and
// completion. Works whether or not the service itself is running.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace vemtra::service::admin {

struct StoredFile {
  std::string key;
  std::uint64_t size = 0;
};

// Stores `file` for `owner` (a user id) under data/storage. Fails for a
// missing or empty file and with the store's own refusals.
Result<StoredFile> store_plain_file(const std::filesystem::path& data,
                                    const std::filesystem::path& file, const std::string& owner);

}  // namespace vemtra::service::admin
