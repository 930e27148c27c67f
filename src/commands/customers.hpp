#pragma once
// The customer commands of the counter and the customers screen: records by phone, the stamp
// card, and the prepaid balance with its bonus settings and reads. Each checks the session in
// its body; screens and roles are the services' business.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::customers {

std::span<const app::CommandRow> rows();

}  // namespace commands::customers
