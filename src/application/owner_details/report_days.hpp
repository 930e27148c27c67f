#pragma once
// Marks local business days whose owner report must be pushed again, because a change reached
// back into them (a closed shift's expected cash recomputed, a sale's tenders rewritten). The
// report push re-sends every day whose stored hash is "dirty".
//
// Callers choose what to mark from a fixed set; the queries stay here.

#include <cstdint>

namespace db {
class Connection;
}  // namespace db

namespace owner_details {

// What a change touched.
struct ReportDays {
    enum class Of : std::uint8_t {
        shift,              // the days on which the shift opened and closed
        order,              // the day on which the order was created
        material_movement,  // the day of a raw-material movement
    };
    Of of;
    std::int64_t id;

    static constexpr ReportDays of_shift(std::int64_t shift_id) { return {Of::shift, shift_id}; }
    static constexpr ReportDays of_order(std::int64_t order_id) { return {Of::order, order_id}; }
    static constexpr ReportDays of_material_movement(std::int64_t movement_id) {
        return {Of::material_movement, movement_id};
    }
};

// Each distinct local day (by the machine's UTC offset now) among the record's times gets the
// hash "dirty" and the current UTC time (RFC 3339) as its pushed_at. Times still null (a shift not
// closed yet) mark nothing. Runs inside the caller's transaction; returns the rows inserted or
// changed. Throws core::AppError::Database.
int mark_report_days_dirty(db::Connection& conn, ReportDays days);

// The same with the local days taken at a UTC offset the caller already holds, so that the
// days it reports and the days marked agree.
int mark_report_days_dirty(db::Connection& conn, ReportDays days, long utc_offset_seconds);

}  // namespace owner_details
