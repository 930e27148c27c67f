#pragma once
// Column reads of the auth queries: each column has one fixed type, and a value of another
// type (NULL included) fails the whole read instead of being converted.

#include <cstdint>
#include <string>

#include "infrastructure/persistence/sqlite.hpp"

namespace auth::columns {

// Throw AppError::Database naming the column when its value is not of the expected type.
std::int64_t integer(const db::Statement& st, int col);
std::string text(const db::Statement& st, int col);

}  // namespace auth::columns
