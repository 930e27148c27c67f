#pragma once
// The one table of commands: the rows of every feature, joined. A feature lists its rows in
// src/commands/<feature>.cpp, each naming its handler as app::handler<&f> (frame.hpp), exposes
// them as `std::span<const app::CommandRow> rows()` in namespace commands::<feature>, and is
// named once in command_table.cpp.

#include <vector>

#include "commands/framework/call.hpp"

namespace app {

std::vector<CommandRow> command_table();

}  // namespace app
