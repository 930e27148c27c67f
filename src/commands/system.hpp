#pragma once
// The diagnostics commands: the database health report and proof that command bodies run on
// the blocking pool, away from the thread that received the call. Neither checks a caller or
// reads an argument, so any keys sent with them (a session token included) are ignored.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::system {

std::span<const app::CommandRow> rows();

}  // namespace commands::system
