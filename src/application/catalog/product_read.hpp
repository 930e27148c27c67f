#pragma once
// The read of one product by id, joined with its category.

#include <cstdint>

#include "application/catalog/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

// Throws core::AppError::ProductNotFound only when there is no such row (or its category row is
// missing); any other failure stays core::AppError::Database with the engine's text.
ProductDto get_product(db::Connection& conn, std::int64_t id);

}  // namespace catalog
