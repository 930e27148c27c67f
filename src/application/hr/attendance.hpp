#pragma once
// The attendance tab: a month's rows with their worked minutes, and the hand-made add,
// correction and delete, each refused for a month already paid to the employee.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "application/hr/records.hpp"
#include "application/hr/rules.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace hr {

// Newest clock-in first; open rows are measured up to `now`. Throws
// core::AppError::AccessDenied, Validation (month key, an unreadable stored time), Database.
std::vector<AttendanceDto> list_attendance(db::Connection& conn, const auth::SessionUser& user,
                                           std::string_view period,
                                           std::optional<std::int64_t> employee,
                                           long offset_seconds, Instant now);

// Throws core::AppError::AccessDenied, Validation (times, length, future, note, a paid month
// of the new or of the stored clock-in, overlap, a second open row, unknown row), Database.
void save_attendance(db::Connection& conn, const auth::SessionUser& user,
                     const ManualAttendanceDto& input, long offset_seconds, Instant now);

// Throws core::AppError::AccessDenied, Validation (unknown row, paid month), Database.
void delete_attendance(db::Connection& conn, const auth::SessionUser& user, std::int64_t id,
                       long offset_seconds);

// Whether another row of the employee shares a moment with [clock_in, clock_out), an open row
// reaching past every stored instant.
bool attendance_overlaps(db::Connection& conn, std::int64_t employee,
                         std::optional<std::int64_t> row, std::string_view clock_in,
                         const std::optional<std::string>& clock_out);

// Whole minutes from `clock_in` to `clock_out` (or `now` while open), 0 when not positive.
std::int64_t attendance_minutes(std::string_view clock_in,
                                const std::optional<std::string>& clock_out, Instant now);

}  // namespace hr
