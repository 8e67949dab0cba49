// Hands URLs and files to the desktop's default programs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/status.h"

namespace vemtra::platform {

// UI thread only.
class Opener {
 public:
  virtual ~Opener() = default;
  // Opens `url` with the default handler of its scheme. The caller decides
  // which schemes are allowed.
  virtual Status open_url(const std::string& url) = 0;
  // Shows the folder of `path` with the file selected where the file
  // manager can do that, otherwise opens the folder.
  virtual Status show_in_folder(const std::filesystem::path& path) = 0;
};

std::unique_ptr<Opener> make_opener();

}  // namespace vemtra::platform
