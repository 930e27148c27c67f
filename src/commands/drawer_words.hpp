#pragma once
// How the commands that take cash out of a drawer for someone (an owner withdrawal, a supplier
// paid from the drawer) speak to the counter: a refused role in one fixed sentence, a short
// drawer in pounds, anything else as the row's code with the display text.

#include "commands/framework/call.hpp"

namespace commands {

envelope::CommandError drawer_failure(const app::CommandRow& row, const core::AppError& error);

}  // namespace commands
