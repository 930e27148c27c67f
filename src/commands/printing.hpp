#pragma once
// The printing commands: every signed-in user lists the printers, the print system's
// printers, the jobs and the queue counters, and reprints a receipt; setting printers up,
// test pages, cancelling, retrying and reprinting tickets take the "PRINTERS" screen, which
// the services check so that a refusal answers under the command's own code.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::printing {

std::span<const app::CommandRow> rows();

}  // namespace commands::printing
