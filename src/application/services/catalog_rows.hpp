#pragma once
// Strict column reads for catalog rows: each column has one storage class, NULL only where the
// record's field is optional, and text must be valid UTF-8. A column that breaks this fails the
// whole read with AppError::Database, so a damaged row never turns into a plausible record.

#include <cstdint>
#include <optional>
#include <string>

#include "infrastructure/persistence/sqlite.hpp"

namespace catalog::rows {

std::int64_t int64(const db::Statement& st, int col);
std::int32_t int32(const db::Statement& st, int col);
// A 32-bit flag: true only when it holds exactly 1.
bool flag(const db::Statement& st, int col);
std::string text(const db::Statement& st, int col);
std::optional<std::string> opt_text(const db::Statement& st, int col);

}  // namespace catalog::rows
