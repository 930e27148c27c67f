#pragma once
// The printed shift report's command.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::shift_report {

std::span<const app::CommandRow> rows();

}  // namespace commands::shift_report
