#pragma once
// The promotion commands of the back office and the counter: the list, the ones valid now,
// the save and the removal.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::promotions {

std::span<const app::CommandRow> rows();

}  // namespace commands::promotions
