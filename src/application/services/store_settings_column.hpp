#pragma once
// Reading a settings column as text. A value that is not stored as well-formed UTF-8 text (a
// BLOB written by hand, broken bytes) is a database fault, not a setting: passing it on would
// only fail later, when the reply is written as JSON.

#include <string>

#include "infrastructure/persistence/sqlite.hpp"

namespace store_settings {

// Throws AppError::Database naming the column.
std::string text_column(const db::Statement& st, int col);

}  // namespace store_settings
