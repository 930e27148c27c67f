#pragma once
// The counter's sale commands: for now the held carts, saved and loaded as one list.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::sales {

std::span<const app::CommandRow> rows();

}  // namespace commands::sales
