#pragma once
// The prepaid-balance top-ups taken during one shift, totalled by the way they were paid: the
// shift close and the shift report count the cash ones apart from the others.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace db {
class Connection;
}  // namespace db

namespace balance {

// (paid method, total paid cents), largest total first; empty when the shift took no top-up.
// Bonus credits and the other entry kinds do not count. Checks no caller; runs on the caller's
// connection or transaction. Throws core::AppError::Database, and
// core::AppError::ArithmeticOverflow for a method's total beyond the 64-bit range.
std::vector<std::pair<std::string, std::int64_t>> topups_by_method_for_shift(db::Connection& conn,
                                                                             std::int64_t shift_id);

}  // namespace balance
