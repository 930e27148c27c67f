/*
 * Turns one name and PIN entry into either the start or the end of an attendance row, depending on
 * whether the user already has an open one. The credentials are checked before any attendance is
 * read, then the lookup of the open row decides between an insert and an update. The time is cut
 * to whole seconds once, so the stored text and the answer agree.
 */
#include "application/hr/clock.hpp"

#include <chrono>

#include "application/auth/credentials.hpp"
#include "application/hr/texts.hpp"
#include "core/app_error.hpp"
#include "domain/pin_guard.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace hr {

ClockResultDto clock_in_out(db::Connection& conn, std::string_view username, std::string_view pin,
                            Instant now) {
    return clock_in_out(conn, username, pin, now, pin_guard::process_guard());
}

ClockResultDto clock_in_out(db::Connection& conn, std::string_view username, std::string_view pin,
                            Instant now, pin_guard::Guard& guard) {
    using namespace std::chrono;
    const auto user = auth::check_credentials(conn, username, pin, guard);
    const auto at = floor<seconds>(now);
    const auto at_text = instant_text(at);

    const auto open = open_attendance_of_user(conn, user.id);
    if (!open) {
        db::run(conn,
                "INSERT INTO attendance_records (user_id, clock_in_at, source) "
                "VALUES (?1, ?2, 'PIN')",
                user.id, at_text);
        return ClockResultDto{"IN", user.id, user.full_name, at_text, std::nullopt};
    }
    // Both ends are stored to the second, so a clock-out within the clock-in's second would
    // store equal texts: it is refused here in the user's words.
    const auto in = floor<seconds>(parse_instant(open->clock_in_at));
    // An earlier time, as after the system clock was set back, is refused too, and the row stays
    // open.
    if (at <= in) {
        throw core::AppError::Validation(core::texts::hr::kClockBehind);
    }
    db::run(conn, "UPDATE attendance_records SET clock_out_at = ?1 WHERE id = ?2", at_text,
            open->id);
    // Whole minutes with the rest dropped: 09:00:30 to 09:02:29 is 119 seconds and gives 1.
    const auto minutes = duration_cast<std::chrono::minutes>(at - in).count();
    return ClockResultDto{"OUT", user.id, user.full_name, at_text, minutes};
}

// A NULL clock_out_at is what marks a row as open. No row gives nullopt, which makes the next
// clock a clock-in.
std::optional<OpenAttendance> open_attendance_of_user(db::Connection& conn, std::int64_t user_id) {
    auto st = conn.cached(
        "SELECT id, clock_in_at FROM attendance_records WHERE user_id = ?1 AND "
        "clock_out_at IS NULL");
    st.bind_all(user_id);
    if (!st.step()) return std::nullopt;
    return OpenAttendance{db::column_int64(st, 0), db::column_text(st, 1)};
}

}  // namespace hr
