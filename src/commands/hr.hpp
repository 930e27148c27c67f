#pragma once
// The staff-records commands: profiles, the PIN clock (no session), attendance, pay
// adjustments, the payroll and its payment. Every failure of a service answers "HR_ERROR" in
// the user's words.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::hr {

std::span<const app::CommandRow> rows();

}  // namespace commands::hr
