#pragma once
// The backup commands: the owner lists, takes and restores backups and opens their folder;
// the owner wipes the practice data.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::backup {

std::span<const app::CommandRow> rows();

}  // namespace commands::backup
