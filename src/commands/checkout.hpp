#pragma once
// The counter's cart commands: repricing the cart after every change and the add-on
// suggestions for it.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::checkout {

std::span<const app::CommandRow> rows();

}  // namespace commands::checkout
