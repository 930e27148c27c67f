#pragma once
// The cost and margin of one product sold with a chosen list of modifier options, at the raw
// materials' current unit costs. Reads only.

#include <cstdint>
#include <vector>

#include "application/recipes/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace recipes {

// The active recipe's cost plus the active lines of every listed option (an option listed
// twice counts twice; an unknown one adds nothing), against the product's selling price;
// the margin in basis points truncated toward zero, 0 for a price of 0 or below. Checks no
// caller. Throws core::AppError::ProductNotFound, ArithmeticOverflow, Database.
ProductCostDto calculate_product_cost(db::Connection& conn, std::int64_t product_id,
                                      const std::vector<std::int64_t>& selected_option_ids);

}  // namespace recipes
