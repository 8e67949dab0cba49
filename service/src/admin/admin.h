// `vemtra-service admin --data DIR COMMAND ...`: operator commands on the
// same database the running server uses. Each prints a short result and
// answers exit status 0, or prints an error and answers non-zero.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vemtra::service::admin {

// `args` are the words after `admin` (--data included).
int run(const std::vector<std::string>& args);

}  // namespace vemtra::service::admin
