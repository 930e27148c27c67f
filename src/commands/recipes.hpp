#pragma once
// The raw-material, recipe, option-recipe and product-cost commands of the raw materials and
// recipes screens.

#include <span>

#include "commands/framework/call.hpp"

namespace commands::recipes {

std::span<const app::CommandRow> rows();

}  // namespace commands::recipes
