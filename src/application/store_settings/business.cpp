/*
 * Reads and writes the business type and the cashier's cap as rows of the key/value table
 * store_settings. Both getters share one lookup that keeps an absent row apart from an empty text,
 * and each applies its own fallback. The first-run path refuses once an admin exists, checks the
 * type, writes it in a transaction of its own and reads it back.
 */
#include "application/store_settings/business.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "application/auth/sessions.hpp"
#include "application/common/helpers.hpp"
#include "application/store_settings/detail.hpp"
#include "application/store_settings/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace store_settings {

namespace {

std::optional<std::string> stored_value(db::Connection& conn, std::string_view key) {
    auto st = conn.cached("SELECT value FROM store_settings WHERE key = ?1");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    return db::column_text(st, 0);
}

}  // namespace

std::string get_business_type(db::Connection& conn) {
    const auto value = stored_value(conn, "business_type");
    return value && *value == "RESTAURANT" ? "RESTAURANT" : "DEVU";
}

void write_business_type(db::Transaction& tx, std::string_view business_type,
                         std::string_view time) {
    auto& conn = tx.conn();
    db::run(
        conn,
        "INSERT INTO store_settings (key, value, updated_at) VALUES ('business_type', ?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
        business_type, time);
    // Any text but "RESTAURANT" picks the café name, so the type must be checked before the call.
    const auto name = business_type == "RESTAURANT" ? kDefaultRestaurantName : kDefaultCafeName;
    // Matches the exact stored text: "TALVIK Café" becomes "TALVIK Restaurant" on a switch to
    // RESTAURANT, while a name of the owner's own matches neither and stays. Without a store_name
    // row nothing changes.
    db::run(conn,
            "UPDATE store_settings SET value = ?1, updated_at = ?2 "
            "WHERE key = 'store_name' AND value IN (?3, ?4)",
            name, time, kDefaultCafeName, kDefaultRestaurantName);
}

std::string set_initial_business_type(db::Connection& conn, std::string_view kind) {
    if (auth::admin_exists(conn)) {
        throw core::AppError::AccessDenied(core::texts::store_settings::kTypeFromSettings);
    }
    const auto type = helpers::trim_white_space(kind);
    if (type != "DEVU" && type != "RESTAURANT") {
        throw core::AppError::Validation(core::texts::store_settings::kBadBusinessType);
    }
    const auto time = time_text::now_utc_rfc3339();
    db::Transaction tx(conn);
    write_business_type(tx, type, time);
    tx.commit();
    return get_business_type(conn);
}

double cashier_max_discount_percent(db::Connection& conn) {
    const auto value = stored_value(conn, "cashier_max_discount_percent");
    if (!value) return kDefaultCashierMaxDiscountPercent;
    const auto cap = parse_discount_cap(*value);
    // Only an absent row gives the default. get_store_settings treats the same unreadable text
    // differently and shows 15.
    if (!cap) {
        throw core::AppError::Database(core::texts::store_settings::kBadStoredCap, *value);
    }
    return *cap;
}

}  // namespace store_settings
