// The eleven host commands and their arguments, read from a bridge call
// before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/call_args.h"
#include "common/status.h"

namespace vemtra {

struct DownloadFileArgs {
  std::string url;
  std::string file_name;
};
struct ResizeWindowArgs {
  double width = 0;  // logical pixels of the client area
  double height = 0;
  bool resizable = false;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<std::uint64_t> duration_ms;
};
struct SaveBeginArgs {
  std::string file_name;
};
struct SaveAppendArgs {
  std::optional<std::string> x_path;
  bool body_is_raw = false;
  std::span<const std::uint8_t> body;  // borrowed from the request
};
struct SaveFinishArgs {
  std::string path;
};
struct SaveAbortArgs {
  std::string path;
};
struct SecretGetArgs {
  std::string account;
};
struct SecretSetArgs {
  std::string account;
  std::string value;
};
struct SecretDeleteArgs {
  std::string account;
};
struct ViewerKeyGetArgs {};
struct ViewerKeySetArgs {
  std::optional<std::string> value;
};

using HostCommand = std::variant<DownloadFileArgs, ResizeWindowArgs, SaveBeginArgs, SaveAppendArgs,
                                 SaveFinishArgs, SaveAbortArgs, SecretGetArgs, SecretSetArgs,
                                 SecretDeleteArgs, ViewerKeyGetArgs, ViewerKeySetArgs>;

// nullopt when `name` is not a host command; otherwise the typed arguments
// or the argument error naming the command and the argument. save_append's
// header and body are checked by the command itself.
std::optional<Result<HostCommand>> parse_host_command(std::string_view name,
                                                      const CallInput& input);

}  // namespace vemtra
