#pragma once
// The login and logout commands. Neither takes a session: login makes one, and logout only
// looks its token up.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::auth {

std::span<const app::CommandRow> rows();

}  // namespace commands::auth
