#pragma once
// The owner's staff commands: the accounts, and the screens each role may open. Each checks
// the session at the start of its body; the owner rule is the services' own, so a refusal
// comes under the command's code (the permission matrix answers it as "AUTH_FORBIDDEN").

#include <span>

#include "commands/framework/call.hpp"

namespace commands::users {

std::span<const app::CommandRow> rows();

}  // namespace commands::users
