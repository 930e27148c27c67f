#pragma once
// The one table of commands: the rows of every feature module, joined. A feature adds its
// commands by exposing `std::span<const app::CommandRow> rows()` in src/commands/<feature>.hpp
// and naming it once in command_table.cpp.

#include <vector>

#include "commands/framework/call.hpp"

namespace app {

std::vector<CommandRow> command_table();

}  // namespace app
