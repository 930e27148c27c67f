#pragma once
// The finished-goods stock commands: the stock list, the movement ledger and the manual
// adjustment.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::inventory {

std::span<const app::CommandRow> rows();

}  // namespace commands::inventory
