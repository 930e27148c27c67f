#pragma once
// The raw materials counted at a shift close: which materials the close asks for, the flag that
// puts a material on that list, the counts written inside the close, and the counts of a
// closed shift read back.

#include <cstdint>
#include <span>
#include <vector>

#include "application/shift_counts/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
class Transaction;
}  // namespace db

namespace shift_counts {

// The active materials flagged for counting, by name (byte order). Throws
// core::AppError::Database.
std::vector<MaterialToCountDto> materials_to_count(db::Connection& conn);

// Every flagged active material must be among the counts. Each count sets the material's stock
// to the counted quantity, values the difference and books it as a stocktake movement; one
// row per shift and material keeps the count (a second count of it replaces the row). Runs on
// the close's transaction and answers one record per count, in the order given. Throws
// core::AppError::Validation (a material left out, a negative count, an unknown material),
// ArithmeticOverflow (a difference whose value leaves the 64-bit range), Database.
std::vector<MaterialCountDto> record_material_counts(db::Transaction& tx, std::int64_t shift_id,
                                                     std::span<const MaterialCountInputDto> counts,
                                                     std::int64_t user_id);

// Fills in est_unrecorded_sales_cents for a shortage of a piece-counted material used by an
// active product's active recipe: the pieces missing times those products' average price.
// Throws core::AppError::Database.
MaterialCountDto estimate_unrecorded_sales(db::Connection& conn, MaterialCountDto count);

// Needs the screen "RAW_MATERIALS" (core::AppError::AccessDenied); an unknown material is
// core::AppError::Validation. Writes no audit row.
void set_count_at_close(db::Connection& conn, std::int64_t raw_material_id, bool on,
                        const auth::SessionUser& user);

// The shift's stored counts ordered by material name, without an estimate. Throws
// core::AppError::Database.
std::vector<MaterialCountDto> counts_for_shift(db::Connection& conn, std::int64_t shift_id);

}  // namespace shift_counts
