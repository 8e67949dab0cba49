// An opener that records what it was asked to open.
#pragma once

#include <string>
#include <vector>

#include "platform/opener.h"

namespace vemtra::platform {

class RecordingOpener final : public Opener {
 public:
  std::vector<std::string> opened;  // URLs and paths, in order

  Status open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  Status show_in_folder(const std::filesystem::path& path) override {
    opened.push_back(path.string());
    return {};
  }
};

}  // namespace vemtra::platform
