#pragma once
// What every staff-records service shares: the month key and its UTC range, the freeze of a
// paid month, the instants the attendance and payroll tables hold, the screen rule and the
// audit row.
//
// A month key is stored in one form, "YYYY-MM": "2024-7" and "2024-07" name one month, for the
// freeze, the payment and the adjustments alike.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace hr {

using Instant = std::chrono::system_clock::time_point;

// A local calendar month and its half-open UTC range [start, end).
struct Period {
    std::string key;  // canonical "YYYY-MM"
    Instant start;
    Instant end;
    std::string start_text;  // both in the stored "%Y-%m-%dT%H:%M:%SZ" form
    std::string end_text;
};

// The month key, four year digits, a dash and a month of one or two digits, with its local
// midnights turned into UTC by the one offset (seconds east of UTC). Throws
// core::AppError::Validation "الشهر يجب أن يكون بصيغة YYYY-MM." or "شهر غير صالح.".
Period parse_period(std::string_view key, long offset_seconds);

// The canonical form of a key that parses; the text itself otherwise.
std::string canonical_period(std::string_view key);

// The local month ("YYYY-MM") of an instant at the given offset.
std::string period_of(Instant at, long offset_seconds);

// Throws core::AppError::Validation when the employee's month is paid; Database.
void ensure_period_not_paid(db::Connection& conn, std::int64_t user_id, std::string_view key);

// An attendance instant from its text (RFC 3339 with an offset); core::AppError::Validation
// "صيغة الوقت غير صحيحة." otherwise.
Instant parse_instant(std::string_view text);

// The stored form of an instant, whole seconds and "Z".
std::string instant_text(Instant at);

// The staff screen, for every service but the clock: core::AppError::AccessDenied.
void require_hr(const auth::SessionUser& user);

// The audit row of a change, written inside the change's transaction so that neither stands
// without the other; details are stored with their keys in ascending order. Throws
// core::AppError::Database.
void insert_audit(db::Connection& conn, const auth::SessionUser& user, std::string_view action,
                  std::string_view entity, std::string_view entity_id,
                  const nlohmann::json& details);

// a + b and a * b, refusing a result outside 64 bits with core::AppError::ArithmeticOverflow.
std::int64_t checked_add(std::int64_t a, std::int64_t b);
std::int64_t checked_mul(std::int64_t a, std::int64_t b);

}  // namespace hr
