#pragma once
// What the close and the shift report both read of a shift beyond its drawer: the failed sale
// attempts recorded against it.

#include <cstdint>

namespace db {
class Connection;
}  // namespace db

namespace shifts {

// The 'CHECKOUT_FAILED' audit rows whose entity is the shift; 0 when they cannot be read, so
// that a count never stops a close or a report.
std::int64_t failed_checkouts_of_shift(db::Connection& conn, std::int64_t shift_id) noexcept;

}  // namespace shifts
