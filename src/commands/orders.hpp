#pragma once
// The order and dining-table commands: creating an order from any channel (staff, or a
// customer without a session), reading it, the inbox and its counters, the status and payment
// moves, and the tables with their QR tokens.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::orders {

std::span<const app::CommandRow> rows();

}  // namespace commands::orders
