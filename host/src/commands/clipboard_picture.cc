/*
 * Holds one PNG at a time under a counting id: keep replaces it and raises the id, take hands it
 * over once, and the handler answers its bytes as JSON binary.
 */
#include "commands/clipboard_picture.h"

#include <utility>

namespace vemtra {

std::uint64_t NewestPicture::keep(std::shared_ptr<const std::string> png) {
  png_ = std::move(png);
  return ++id_;
}

std::shared_ptr<const std::string> NewestPicture::take(std::uint64_t id) {
  // After keep, keep gives ids 1 and 2, take(1) is null; a second take(2) finds png_ already null.
  if (id != id_ || !png_) return nullptr;
  return std::exchange(png_, nullptr);
}

Result<nlohmann::json> handle_clipboard_picture(CommandCall& call) {
  const std::uint64_t id = call.args.whole_number("id");
  if (auto error = argument_error(call)) return *error;
  std::shared_ptr<const std::string> png =
      call.services.pictures ? call.services.pictures->take(id) : nullptr;
  if (!png) return Error{kPictureGoneMessage};
  return nlohmann::json::binary(nlohmann::json::binary_t::container_type(png->begin(), png->end()));
}

}  // namespace vemtra
