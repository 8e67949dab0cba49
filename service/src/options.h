// Command-line options of `vemtra-service serve` and of the admin commands.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "api/server.h"
#include "base/result.h"

namespace vemtra::service {

// The data folder when --data is not given: $XDG_DATA_HOME/vemtra-service,
// or ~/.local/share/vemtra-service.
std::filesystem::path default_data_folder();

// Parses the arguments after "serve". Fails (message in the ApiError) for
// unknown options, a bad --listen, and a --part-size that is not a positive
// multiple of 4,194,304.
Result<api::ServeOptions> parse_serve_options(const std::vector<std::string>& args);

// Arguments split into positionals and --flags. Flags named in `with_value`
// take the next argument; other flags are switches (value "").
struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> flags;
};
Result<ParsedArgs> split_args(const std::vector<std::string>& args,
                              const std::vector<std::string>& with_value,
                              const std::vector<std::string>& switches);

}  // namespace vemtra::service
