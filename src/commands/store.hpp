#pragma once
// The store settings commands: every signed-in user reads the settings; the owner saves them,
// and the main window follows the saved business type.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::store {

std::span<const app::CommandRow> rows();

}  // namespace commands::store
