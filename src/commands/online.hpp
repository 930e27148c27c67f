#pragma once
// The online platform commands: the owner pairs and unpairs the desk, every signed-in user
// reads the link's status and reconnects at once; and, with no session, the login screen asks
// whether a forgotten owner PIN can be recovered through the platform and recovers it.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::online {

std::span<const app::CommandRow> rows();

}  // namespace commands::online
