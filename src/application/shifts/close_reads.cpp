/*
 * Counts the failed sale attempts logged against one shift, matching the audit rows by action,
 * entity and the shift id as text.
 */
#include "application/shifts/close_reads.hpp"

#include <string>

#include "infrastructure/persistence/sqlite.hpp"

namespace shifts {

std::int64_t failed_checkouts_of_shift(db::Connection& conn, std::int64_t shift_id) noexcept {
    try {
        return db::query_value<std::int64_t>(
                   conn,
                   "SELECT COUNT(*) FROM audit_logs WHERE action = 'CHECKOUT_FAILED' "
                   "AND entity = 'shift' AND entity_id = ?1",
                   std::to_string(shift_id))
            .value_or(0);
    } catch (...) {
        // Nothing may escape a noexcept function without ending the program, so every exception
        // becomes a zero.
        return 0;
    }
}

}  // namespace shifts
