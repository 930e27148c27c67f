/*
 * Converts between month keys and instants, and holds the guards the staff services share. A key
 * is parsed to a year and month, rebuilt in its padded form, and its two local midnights are
 * shifted to UTC; period_of goes the other way, from an instant to its key. The paid-month check
 * queries by the same canonical form, so "2024-7" finds a payment stored under "2024-07". Refusals
 * leave as core::AppError with a text of the hr group.
 */
#include "application/hr/rules.hpp"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/audit.hpp"
#include "application/common/helpers.hpp"
#include "application/hr/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_read.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace hr {

namespace {

// Year and month of a key, or nothing when it is not a month key.
std::optional<std::chrono::year_month> read_key(std::string_view key) {
    return time_text::parse_month_key(key);
}

std::string key_text(std::chrono::year_month ym) {
    return fmt::format("{:04}-{:02}", static_cast<int>(ym.year()),
                       static_cast<unsigned>(ym.month()));
}

}  // namespace

Period parse_period(std::string_view key, long offset_seconds) {
    using namespace std::chrono;
    const auto ym = read_key(key);
    if (!ym) throw core::AppError::Validation(core::texts::hr::kBadKey);
    const auto next = *ym + months{1};
    // The end of "9999-12" would be the first midnight of year 10000, so that key is refused here.
    if (!next.ok() || next.year() > year{9999}) {
        throw core::AppError::Validation(core::texts::hr::kBadMonth);
    }
    // In whole seconds first: the clock's own nanoseconds reach only about 1678 to 2262, and
    // a midnight past them would wrap around.
    constexpr auto lowest = ceil<seconds>(Instant::min());
    // ceil and floor round both limits inward, so a whole second that passes the test below
    // converts to Instant without wrapping.
    constexpr auto highest = floor<seconds>(Instant::max());
    const auto local_midnight = [&](year_month m) {
        // Local time is UTC plus the offset, so the offset is taken away: at 10800, local midnight
        // of 2024-07-01 is 2024-06-30T21:00:00Z.
        const sys_seconds at = sys_days{m / 1} - seconds{offset_seconds};
        if (at < lowest || at > highest)
            throw core::AppError::Validation(core::texts::hr::kBadMonth);
        return Instant{at};
    };
    // With one offset for both, the end of a month equals the start of the next, leaving no gap or
    // overlap.
    Period p{key_text(*ym), local_midnight(*ym), local_midnight(next), {}, {}};
    p.start_text = instant_text(p.start);
    p.end_text = instant_text(p.end);
    return p;
}

std::string canonical_period(std::string_view key) {
    const auto ym = read_key(key);
    // A key that does not parse is passed on, not refused, so ensure_period_not_paid then looks
    // for that very text.
    return ym ? key_text(*ym) : std::string(key);
}

std::string period_of(Instant at, long offset_seconds) {
    using namespace std::chrono;
    // Shift first, then floor, which rounds to the past even before 1970. At 10800,
    // 2024-06-30T22:30:00Z is 01:30 on 1 July locally, so the key is "2024-07".
    const auto local = floor<days>(at + seconds{offset_seconds});
    const year_month_day ymd{local};
    return key_text(ymd.year() / ymd.month());
}

void ensure_period_not_paid(db::Connection& conn, std::int64_t user_id, std::string_view key) {
    const auto paid = db::query_value<std::int64_t>(
        conn, "SELECT EXISTS(SELECT 1 FROM payroll_payments WHERE user_id = ?1 AND period = ?2)",
        user_id, canonical_period(key));
    if (paid.value_or(0) != 0) throw core::AppError::Validation(core::texts::hr::kPaid);
}

Instant parse_instant(std::string_view text) {
    const auto at = time_text::parse_rfc3339_held(text);
    if (!at) throw core::AppError::Validation(core::texts::hr::kBadTime);
    return *at;
}

std::string instant_text(Instant at) { return time_text::utc_z(at); }

void require_hr(const auth::SessionUser& user) { permissions::require_screen(user, "HR"); }

void insert_audit(db::Connection& conn, const auth::SessionUser& user, std::string_view action,
                  std::string_view entity, std::string_view entity_id,
                  const nlohmann::json& details) {
    // nlohmann::json keeps object keys sorted, the order these details are stored in.
    const auto text = helpers::compact_json(details);
    const auto now = time_text::now_utc_sql();
    helpers::insert_audit(conn,
                          helpers::AuditEntry{user.user_id, action, entity, entity_id, text, now});
}

std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    // The builtin reports a result that does not fit, where a plain signed overflow would be
    // undefined behaviour.
    if (__builtin_add_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::hr::kSumOverflow);
    }
    return out;
}

std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::hr::kProductOverflow);
    }
    return out;
}

}  // namespace hr
