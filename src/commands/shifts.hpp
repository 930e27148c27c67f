#pragma once
// The shift and drawer commands: opening a shift, the caller's and the device's open shift,
// the suggested float, and the movements staff enter by hand (pay-in, cash drop, owner
// withdrawal), and the close with its material counts.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::shifts {

std::span<const app::CommandRow> rows();

}  // namespace commands::shifts
