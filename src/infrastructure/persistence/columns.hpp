#pragma once
// Strict column reads: each column has one storage class, NULL only where the field is
// optional, and nothing is converted between classes. A column that breaks this fails the whole
// read with core::AppError::Database naming its index and name, so a damaged row never turns into a
// plausible record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/persistence/sqlite.hpp"

namespace db {

std::int64_t column_int64(const Statement& st, int col);
// An INTEGER that must also fit the signed 32-bit range.
std::int32_t column_int32(const Statement& st, int col);
// NULL as nothing, else column_int64.
std::optional<std::int64_t> column_opt_int64(const Statement& st, int col);
// A 32-bit flag: true only when it holds exactly 1.
bool column_flag(const Statement& st, int col);

// TEXT that must be well-formed UTF-8: anything else would only fail later, when the value is
// written as JSON.
std::string column_text(const Statement& st, int col);
// column_text without the copy: the bytes stay the statement's, until its next step or reset.
std::string_view column_text_view(const Statement& st, int col);
// NULL as nothing, else column_text.
std::optional<std::string> column_opt_text(const Statement& st, int col);
// column_text, or nothing for any value that is not well-formed TEXT (NULL included): for
// bookkeeping rows that a reader passes over, or counts as missing, when damaged.
std::optional<std::string> column_text_if_readable(const Statement& st, int col);

// TEXT with its bytes as stored, not checked for UTF-8: only for texts that never leave the
// process, such as a PIN hash, which when damaged must fail its check like a wrong PIN.
std::string column_text_bytes(const Statement& st, int col);

}  // namespace db
