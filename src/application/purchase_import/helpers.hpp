#pragma once
// What the purchases and recipes imports share: the name key imported names are compared by,
// the trimmed optional text, the stock code of a material created without one, the stored
// integer of a number read from a file, and the date form of an invoice.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "application/common/helpers.hpp"

namespace db {
class Connection;
}  // namespace db

namespace purchase_import {

using helpers::trimmed_non_empty;

// The words of the text (the pieces between runs of Unicode white space) joined with single
// spaces; letter case and every other character stay.
std::string normalize_name(std::string_view text);

// "RM-" and a number of at least four digits that no raw material uses as its code and that
// is not among `reserved` (the codes a file gives its own materials, which are inserted
// later): from the largest id plus one upwards. Reads only; the caller inserts with it in the
// same write transaction before asking again. Throws core::AppError::Database.
std::string next_raw_material_sku(db::Connection& conn,
                                  const std::set<std::string, std::less<>>& reserved = {});

// A file's decimal value as a stored integer: rounded half away from zero, held at the signed
// 64-bit limits, not-a-number as 0.
std::int64_t stored_integer(double value) noexcept;

// True when the trimmed text is a real day written "%Y-%m-%d" with four, two and two digits.
bool is_iso_date(std::string_view text);

}  // namespace purchase_import
