#pragma once
// The report commands: the profit report of a period and its CSV export. Every failure of the
// service answers "HR_ERROR" in the user's words.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::reports {

std::span<const app::CommandRow> rows();

}  // namespace commands::reports
