// The newest copied picture, kept on the host until the page fetches it:
// the event that tells of it carries only its id and size, never its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command.h"

namespace vemtra {

inline constexpr const char* kPictureGoneMessage = "the picture is no longer on the clipboard";

// Main loop only.
class NewestPicture {
 public:
  // Keeps `png` in place of any earlier picture; returns the id (from 1 on)
  // the page fetches it by.
  std::uint64_t keep(std::shared_ptr<const std::string> png);

  // Hands over the picture kept under `id` and forgets it. Null when it was
  // fetched already, a newer picture replaced it, or `id` was never given.
  std::shared_ptr<const std::string> take(std::uint64_t id);

 private:
  std::uint64_t id_ = 0;
  std::shared_ptr<const std::string> png_;
};

// clipboard_picture {id}: the picture's PNG bytes as a raw answer, once.
// Fails with kPictureGoneMessage when NewestPicture::take gives nothing.
Result<nlohmann::json> handle_clipboard_picture(CommandCall& call);

}  // namespace vemtra
