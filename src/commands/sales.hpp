#pragma once
// The counter's sale commands around the cart and after the sale: the held carts, saved and
// loaded as one list, the recent sales list and the change of a sale's payments.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::sales {

std::span<const app::CommandRow> rows();

}  // namespace commands::sales
