#pragma once
// The return commands: an order's returnable lines and the return itself.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::returns {

std::span<const app::CommandRow> rows();

}  // namespace commands::returns
