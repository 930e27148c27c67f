#pragma once
// The expense commands: categories (the owner adds, everyone lists), recording an expense from
// the drawer, the safe or a transfer, the owner's cancellation, and the filtered list.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::expenses {

std::span<const app::CommandRow> rows();

}  // namespace commands::expenses
