#pragma once
// The catalog commands: categories, products, modifier groups and options, their links to
// products, and the product lists and search of the counter.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::catalog {

std::span<const app::CommandRow> rows();

}  // namespace commands::catalog
