// download_file: fetches an http(s) URL into the Downloads folder.
#pragma once

#include <cstdint>
#include <string>

#include "common/status.h"
#include "files/downloads_folder.h"

namespace vemtra {

// Blocking; safe to run on several worker threads at once. Never touches
// GTK. Follows at most 5 redirects, verifies TLS, gives a connection 30 s,
// counts a status of 400 or above as a failure, and streams the body through
// a fixed buffer into "<final>.part", which is flushed and renamed into place
// without replacing anything. Reads no more than `max_bytes`, the size the
// clip declares. Returns the final path, or:
//   "couldn't find the Downloads folder: <detail>"
//   "download failed: <detail>" (nothing written yet; also for a URL that is
//     not http or https)
//   "download failed: the download is bigger than the file" (nothing left
//     behind; the transfer stops at the first byte past it)
//   "couldn't save the file: <detail>" (nothing left behind)
Result<std::string> download_file(const DownloadsFolder& downloads, const std::string& url,
                                  const std::string& file_name, std::uint64_t max_bytes);

}  // namespace vemtra
