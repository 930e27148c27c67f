/*
 * Lists, corrects and deletes clock-in records, and works out the minutes they cover. A save runs
 * from checked times through the paid-month and overlap checks to one transaction that writes the
 * row and its audit entry; a delete reads the stored row first, for the same month check and for
 * the audit. A record belongs to the month of its clock-in, taken with the caller's offset. Times
 * are stored as text whose order is their order in time, which the month range and the overlap
 * test rely on.
 */
#include "application/hr/attendance.hpp"

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/hr/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace hr {

namespace {

// The stored row a correction or a delete starts from.
struct StoredRow {
    std::int64_t user_id = 0;
    std::string clock_in_at;
};

std::optional<StoredRow> stored_row(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached("SELECT user_id, clock_in_at FROM attendance_records WHERE id = ?1");
    st.bind_all(id);
    if (!st.step()) return std::nullopt;
    return StoredRow{db::column_int64(st, 0), db::column_text(st, 1)};
}

// The checked times of a save, in their stored form.
struct Times {
    std::string in;
    std::optional<std::string> out;
    // The parsed clock-in, kept so that save_attendance can find its month without parsing the
    // text again.
    Instant in_at;
};

// Throws on the first rule broken, the clock-out's rules before the one on a future clock-in.
Times checked_times(const ManualAttendanceDto& input, Instant now) {
    using namespace std::chrono;
    const auto in = parse_instant(input.clock_in_at);
    Times t{instant_text(in), std::nullopt, in};
    // An empty clock-out counts as none, which leaves the row open.
    if (input.clock_out_at && !input.clock_out_at->empty()) {
        const auto out = parse_instant(*input.clock_out_at);
        // Compared as stored, to the second: a clock-out inside the clock-in's second would be
        // written equal to it.
        if (floor<seconds>(out) <= floor<seconds>(in)) {
            // In at 09:00:00.2 and out at 09:00:00.9 both floor to 09:00:00 and are refused here.
            throw core::AppError::Validation(core::texts::hr::kClockOutNotAfterIn);
        }
        // Exactly 24 hours passes; one second more does not.
        if (out - in > seconds{86'400}) {
            throw core::AppError::Validation(core::texts::hr::kLongerThanDay);
        }
        t.out = instant_text(out);
    }
    // A clock-in may lie up to five minutes ahead of now: 300 seconds passes, 301 is refused.
    if (in > now + seconds{300}) {
        throw core::AppError::Validation(core::texts::hr::kFutureClockIn);
    }
    return t;
}

// The open-row index refuses a second open row; the user is told what to do about it.
void write_row(db::Connection& conn, const auth::SessionUser& user,
               const ManualAttendanceDto& input, const Times& t, std::string_view note) {
    try {
        if (input.id) {
            // Matching the employee as well as the id means a correction can't move a row to
            // someone else; a mismatch changes 0 rows and is reported as not found.
            const auto changed = db::run(
                conn,
                "UPDATE attendance_records SET clock_in_at = ?1, clock_out_at = ?2, "
                "source = 'MANUAL', note = ?3, edited_by = ?4 WHERE id = ?5 AND user_id = ?6",
                t.in, t.out, note, user.user_id, *input.id, input.user_id);
            if (changed == 0)
                throw core::AppError::Validation(core::texts::hr::kAttendanceNotFound);
        } else {
            db::run(conn,
                    "INSERT INTO attendance_records (user_id, clock_in_at, clock_out_at, source, "
                    "note, edited_by) VALUES (?1, ?2, ?3, 'MANUAL', ?4, ?5)",
                    input.user_id, t.in, t.out, note, user.user_id);
        }
    } catch (const core::AppError& e) {
        // SQLite names the failed constraint in its message, and the text "UNIQUE" is what tells
        // this case from other database errors. The not-found error thrown above also lands in
        // this handler and leaves it unchanged through the bare throw.
        if (e.is(core::AppError::Kind::Database) && e.fmt().find("UNIQUE") != std::string::npos) {
            throw core::AppError::Validation(core::texts::hr::kAlreadyClockedIn);
        }
        throw;
    }
}

}  // namespace

std::vector<AttendanceDto> list_attendance(db::Connection& conn, const auth::SessionUser& user,
                                           std::string_view period,
                                           std::optional<std::int64_t> employee,
                                           long offset_seconds, Instant now) {
    require_hr(user);
    const auto month = parse_period(period, offset_seconds);
    // The range is half-open, so a clock-in at the exact start of the next month belongs to that
    // month alone. A shift that runs past the month's end is listed whole under the month it began
    // in. A NULL employee lists everyone.
    auto st = conn.cached(
        "SELECT a.id, a.user_id, u.full_name, a.clock_in_at, a.clock_out_at, a.source, a.note "
        "FROM attendance_records a JOIN users u ON u.id = a.user_id "
        "WHERE a.clock_in_at >= ?1 AND a.clock_in_at < ?2 AND (?3 IS NULL OR a.user_id = ?3) "
        "ORDER BY a.clock_in_at DESC");
    st.bind_all(month.start_text, month.end_text, employee);
    std::vector<AttendanceDto> out;
    while (st.step()) {
        // Filled by position; the 0 holds the place of the minutes until the loop after the read
        // sets them.
        AttendanceDto row{db::column_int64(st, 0),    db::column_int64(st, 1),
                          db::column_text(st, 2),     db::column_text(st, 3),
                          db::column_opt_text(st, 4), 0,
                          db::column_text(st, 5),     db::column_opt_text(st, 6)};
        out.push_back(std::move(row));
    }
    st.reset();
    // An open row is counted up to now, so its minutes grow from one call to the next.
    for (auto& row : out) row.minutes = attendance_minutes(row.clock_in_at, row.clock_out_at, now);
    return out;
}

void save_attendance(db::Connection& conn, const auth::SessionUser& user,
                     const ManualAttendanceDto& input, long offset_seconds, Instant now) {
    require_hr(user);
    const auto t = checked_times(input, now);
    const std::string note{helpers::trim_white_space(input.note)};
    if (note.empty()) throw core::AppError::Validation(core::texts::hr::kCorrectionNoteRequired);
    // This covers the month the row is going to; the check inside the next block covers the month
    // it comes from.
    ensure_period_not_paid(conn, input.user_id, period_of(t.in_at, offset_seconds));
    if (input.id) {
        // Moving a row out of a paid month would change that month as surely as moving one in.
        const auto stored = stored_row(conn, *input.id);
        // A missing row and another employee's row get the same answer, and the month check below
        // can rely on the stored row being this employee's.
        if (!stored || stored->user_id != input.user_id) {
            throw core::AppError::Validation(core::texts::hr::kAttendanceNotFound);
        }
        ensure_period_not_paid(conn, stored->user_id,
                               period_of(parse_instant(stored->clock_in_at), offset_seconds));
    }
    // Passing the row's own id leaves it out of the search; otherwise most corrections would
    // collide with the very row they replace.
    if (attendance_overlaps(conn, input.user_id, input.id, t.in, t.out)) {
        throw core::AppError::Validation(core::texts::hr::kOverlap);
    }

    db::Transaction tx(conn);
    write_row(conn, user, input, t, note);
    // A new row is audited under the word "new" instead of its id; the employee and times in the
    // details identify it.
    const auto entity_id = input.id ? std::to_string(*input.id) : std::string("new");
    insert_audit(conn, user, "HR_ATTENDANCE_EDITED", "attendance_records", entity_id,
                 {{"clockIn", t.in},
                  {"clockOut", t.out ? nlohmann::json(*t.out) : nlohmann::json(nullptr)},
                  {"note", note},
                  {"userId", input.user_id}});
    tx.commit();
}

void delete_attendance(db::Connection& conn, const auth::SessionUser& user, std::int64_t id,
                       long offset_seconds) {
    require_hr(user);
    // Read before the delete, because the month check and the audit entry both need values that
    // are gone afterwards.
    const auto stored = stored_row(conn, id);
    if (!stored) throw core::AppError::Validation(core::texts::hr::kAttendanceNotFound);
    ensure_period_not_paid(conn, stored->user_id,
                           period_of(parse_instant(stored->clock_in_at), offset_seconds));
    db::Transaction tx(conn);
    db::run(conn, "DELETE FROM attendance_records WHERE id = ?1", id);
    insert_audit(conn, user, "HR_ATTENDANCE_DELETED", "attendance_records", std::to_string(id),
                 {{"clockIn", stored->clock_in_at}, {"userId", stored->user_id}});
    tx.commit();
}

// Two spans overlap when each starts before the other ends. Against a stored 09:00 to 12:00, a new
// 11:00 to 15:00 overlaps, while 12:00 to 15:00 does not, since 12:00 > 12:00 is false. An open
// end is read as '9999', which sorts after the stored times. For a new row the id falls back to
// -1: comparing with NULL would rule out every row and no overlap would ever be found.
bool attendance_overlaps(db::Connection& conn, std::int64_t employee,
                         std::optional<std::int64_t> row, std::string_view clock_in,
                         const std::optional<std::string>& clock_out) {
    const auto found = db::query_value<std::int64_t>(
        conn,
        "SELECT EXISTS(SELECT 1 FROM attendance_records WHERE user_id = ?1 AND "
        "id != COALESCE(?2, -1) AND clock_in_at < COALESCE(?4, '9999') AND "
        "COALESCE(clock_out_at, '9999') > ?3)",
        employee, row, clock_in, clock_out);
    return found.value_or(0) != 0;
}

std::int64_t attendance_minutes(std::string_view clock_in,
                                const std::optional<std::string>& clock_out, Instant now) {
    using namespace std::chrono;
    const auto start = parse_instant(clock_in);
    const auto end = clock_out ? parse_instant(*clock_out) : now;
    // Whole minutes, rounded down: 09:00:00 to 09:10:59 is 659 seconds and gives 10.
    const auto minutes = duration_cast<seconds>(end - start).count() / 60;
    // An open row whose clock-in is still slightly ahead of now would come out negative, so it
    // counts as 0.
    return minutes > 0 ? minutes : 0;
}

}  // namespace hr
