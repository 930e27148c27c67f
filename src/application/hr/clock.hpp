#pragma once
// The staff clock: a name and its own PIN, no session. The first clock opens an attendance
// row, the next closes it. The PIN is checked as the login checks it, under the same lockout.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/hr/records.hpp"
#include "application/hr/rules.hpp"

namespace db {
class Connection;
}  // namespace db

namespace pin_guard {
class Guard;
}  // namespace pin_guard

namespace hr {

// Throws core::AppError::InvalidCredentials, Validation (the lockout, an unreadable clock-in,
// a clock-out not after the clock-in to the second), Database.
ClockResultDto clock_in_out(db::Connection& conn, std::string_view username, std::string_view pin,
                            Instant now);
ClockResultDto clock_in_out(db::Connection& conn, std::string_view username, std::string_view pin,
                            Instant now, pin_guard::Guard& guard);

struct OpenAttendance {
    std::int64_t id = 0;
    std::string clock_in_at;
};

std::optional<OpenAttendance> open_attendance_of_user(db::Connection& conn, std::int64_t user_id);

}  // namespace hr
