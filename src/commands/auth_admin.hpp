#pragma once
// The first-run commands, which run without a session because nobody can sign in yet (the
// owner test, the first owner, the business type), and the PIN change and reset.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::auth_admin {

std::span<const app::CommandRow> rows();

}  // namespace commands::auth_admin
