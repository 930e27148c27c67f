/*
 * Keeps the bonus percent and minimum as text rows in store_settings and works out the bonus of a
 * top-up from them. Reading is lenient: a missing or malformed row counts as 0, which for the
 * percent means no bonus. Saving is strict, checking the owner and both ranges before it writes
 * the two rows in one transaction. Because rows are read back as stored, bonus_cents applies the
 * limits again for itself.
 */
#include "application/balance/settings.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "application/auth/session_user.hpp"
#include "application/balance/texts.hpp"
#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace balance {

using texts = core::texts::balance;

namespace {

constexpr std::string_view kPercentKey = "balance_bonus_percent";
constexpr std::string_view kMinimumKey = "balance_bonus_min_cents";
// Used twice: as the limit when saving and as the upper clamp when the bonus is worked out.
constexpr std::int64_t kMaxPercent = 50;
constexpr std::int64_t kMaxMinimum = 10'000'000;

// An optional sign and ASCII digits, nothing else, within the 64-bit range; else 0.
std::int64_t parse_whole(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Catches empty text and a lone sign alike, so text.front() below has a character to read.
    // "12.5" and "1e3" fail on the digit test.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    // Read with the minus sign, so that the most negative value parses too; from_chars takes
    // no plus sign.
    const std::string_view signed_text = text.front() == '-' ? text : digits;
    std::int64_t value = 0;
    const auto [end, ec] =
        std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    // Digits alone can still be too large: a number of 20 nines gives a range error and so counts
    // as 0.
    if (ec != std::errc{} || end != signed_text.data() + signed_text.size()) return 0;
    return value;
}

// One statement inserts the row or overwrites it, so the first save needs no separate path. The
// number is stored as text, the form read_setting_i64 expects.
void upsert_setting(db::Connection& conn, std::string_view key, std::int64_t value,
                    const std::string& now) {
    db::run(
        conn,
        "INSERT INTO store_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
        key, std::to_string(value), now);
}

}  // namespace

std::int64_t read_setting_i64(db::Connection& conn, std::string_view key) {
    auto st = conn.cached("SELECT value FROM store_settings WHERE key = ?1");
    st.bind(1, key);
    if (!st.step()) return 0;
    return parse_whole(helpers::trim_white_space(db::column_text(st, 0)));
}

BalanceSettingsDto get_balance_settings(db::Connection& conn) {
    const std::int64_t percent = read_setting_i64(conn, kPercentKey);
    const std::int64_t minimum = read_setting_i64(conn, kMinimumKey);
    return BalanceSettingsDto{.bonus_percent = percent, .bonus_min_cents = minimum};
}

BalanceSettingsDto set_balance_settings(db::Connection& conn, const BalanceSettingsDto& settings,
                                        const auth::SessionUser& user) {
    auth::require_owner(user);
    if (settings.bonus_percent < 0 || settings.bonus_percent > kMaxPercent) {
        throw core::AppError::Validation(texts::kBonusPercent);
    }
    if (settings.bonus_min_cents < 0 || settings.bonus_min_cents > kMaxMinimum) {
        throw core::AppError::Validation(texts::kBonusMinimum);
    }
    const std::string now = time_text::now_utc_rfc3339();
    // Both rows are saved together, so a failure on the second does not leave a new percent beside
    // an old minimum.
    db::Transaction tx(conn);
    upsert_setting(conn, kPercentKey, settings.bonus_percent, now);
    upsert_setting(conn, kMinimumKey, settings.bonus_min_cents, now);
    tx.commit();
    return get_balance_settings(conn);
}

std::int64_t bonus_cents(const BalanceSettingsDto& settings, std::int64_t amount_cents) {
    // The save keeps the percent within 0 to 50, but a row edited by hand is read as stored.
    const std::int64_t percent = std::clamp<std::int64_t>(settings.bonus_percent, 0, kMaxPercent);
    // Raises a zero or negative minimum to 1, so an amount of 0 or less earns nothing.
    const std::int64_t threshold = std::max<std::int64_t>(settings.bonus_min_cents, 1);
    if (percent == 0 || amount_cents < threshold) return 0;
    std::int64_t product = 0;
    if (__builtin_mul_overflow(amount_cents, percent, &product)) {
        throw core::AppError::ArithmeticOverflow(texts::kBonusOverflow);
    }
    // Divides last, so only the final fraction of a cent is dropped: 1,999 at 10 percent gives
    // 19,990 / 100 = 199.
    return product / 100;
}

}  // namespace balance
