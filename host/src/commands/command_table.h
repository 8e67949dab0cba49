// The one table of everything the Client may call through the bridge: the
// host commands and the permitted window, clipboard, opener and application
// operations. A name that is not in it does not exist.
#pragma once

#include <span>
#include <string_view>

#include "commands/command.h"

namespace vemtra {

// Every command, in no particular order; each name once.
std::span<const Command> command_table();

// The command called exactly `name` (letter case counts), or nullptr.
const Command* find_command(std::string_view name);

}  // namespace vemtra
