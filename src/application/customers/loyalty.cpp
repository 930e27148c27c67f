/*
 * Keeps the stamp card as signed rows in loyalty_ledger, so a balance is the sum of a customer's
 * rows and no running total has to be kept in step. A completed order goes from settings to
 * customer to lines to count_qualifying_items, then ends as one EARNED row. The counter's sale
 * brings figures already worked out and adds its EARNED and REDEEMED rows directly. Those order
 * and sale steps open no transaction and depend on the caller's, while saving the settings and
 * correcting a balance open and commit their own.
 */
#include "application/customers/loyalty.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/auth/permissions.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/sums.hpp"
#include "application/customers/customers.hpp"
#include "application/customers/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/strict_json.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace customers {

namespace {

constexpr std::string_view kScreen = "CUSTOMERS";

// The same bound as a balance correction: far above any real card, far below where the sum of
// a customer's rows could leave the 64-bit range and make every later read of them fail.
constexpr std::int64_t kMaxStampAdjustment = 10'000'000;

// The stored category list; anything but a JSON array of 64-bit integers reads as none.
std::vector<std::int64_t> parse_category_ids(const std::string& text) {
    // One bad element discards the whole list instead of being skipped: [3, "x"] reads as none,
    // not as 3 alone.
    const auto value = strict_json::parse_unique(text);
    if (!value || !value->is_array()) return {};
    std::vector<std::int64_t> ids;
    ids.reserve(value->size());
    for (const auto& e : *value) {
        // The unsigned test has to come first: nlohmann parses a non-negative integer as unsigned,
        // and is_number_integer() is true for it too. Taken by the second branch,
        // 9223372036854775808 would be converted to a signed value it does not fit.
        if (e.is_number_unsigned()) {
            const auto u = e.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {};
            ids.push_back(static_cast<std::int64_t>(u));
        } else if (e.is_number_integer()) {
            ids.push_back(e.get<std::int64_t>());
        } else {
            // A fraction also lands here, even 3.0, which is parsed as floating point.
            return {};
        }
    }
    return ids;
}

std::string json_text(const nlohmann::ordered_json& j) {
    try {
        // dump() throws for a string that is not valid UTF-8; the catch turns the library's
        // exception into the application's own error type.
        return j.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

// The sign of `delta` carries the direction, and nothing is checked here: range, balance and
// repeats are the callers' business. `order_id` is absent for a manual correction, which belongs
// to no order.
void insert_stamp_row(db::Connection& conn, std::int64_t customer_id,
                      std::optional<std::int64_t> order_id, std::int64_t delta,
                      std::string_view reason, std::optional<std::int64_t> created_by,
                      const std::string& created_at) {
    db::run(conn,
            "INSERT INTO loyalty_ledger (customer_id, order_id, delta, reason, created_by, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            customer_id, order_id, delta, reason, created_by, created_at);
}

}  // namespace

LoyaltySettingsDto get_loyalty_settings(db::Connection& conn) {
    // The settings live in the single row with id 1, the same id that set_loyalty_settings writes.
    auto st = conn.cached(
        "SELECT enabled, reward_after, category_ids FROM loyalty_settings WHERE id = 1");
    if (!st.step()) return LoyaltySettingsDto{};
    return LoyaltySettingsDto{.enabled = db::column_int64(st, 0) == 1,
                              .reward_after = db::column_int64(st, 1),
                              .category_ids = parse_category_ids(db::column_text(st, 2))};
}

std::int64_t stamp_balance(db::Connection& conn, std::int64_t customer_id) {
    // The filter ignores the reason, so each kind of row counts: 9 earned, 9 redeemed and a
    // correction of +2 give 9 - 9 + 2 = 2.
    constexpr sums::Rows kStamps{"loyalty_ledger", "delta", "customer_id = ?1"};
    return sums::stored_total(conn, kStamps, "Loyalty stamps total exceeds i64 bounds",
                              customer_id);
}

LoyaltySettingsDto set_loyalty_settings(db::Connection& conn, const LoyaltySettingsDto& settings,
                                        const auth::SessionUser& user) {
    permissions::require_screen(user, kScreen);
    if (settings.reward_after < 2 || settings.reward_after > 50) {
        throw core::AppError::Validation(core::texts::customers::kRewardAfterOutOfRange);
    }
    // Both JSON texts are made before the transaction opens, so a failure to write them touches no
    // row.
    const std::string ids_text = json_text(nlohmann::ordered_json(settings.category_ids));
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["enabled"] = settings.enabled;
    details["rewardAfter"] = settings.reward_after;
    details["categoryIds"] = settings.category_ids;
    const std::string details_text = json_text(details);

    db::Transaction tx(conn);
    // An id that names no category would be stored and silently never match a sale.
    for (const std::int64_t id : settings.category_ids) {
        const auto found = db::query_value<std::int64_t>(
            conn, "SELECT EXISTS(SELECT 1 FROM categories WHERE id = ?1)", id);
        if (found.value_or(0) == 0) throw bounds::refusal(bounds::kLoyaltyCategoryIds);
    }
    // The fixed id turns the first save into an insert and later saves into an overwrite of that
    // same row.
    db::run(conn,
            "INSERT INTO loyalty_settings (id, enabled, reward_after, category_ids, updated_at) "
            "VALUES (1, ?1, ?2, ?3, datetime('now')) "
            "ON CONFLICT(id) DO UPDATE SET enabled = excluded.enabled, "
            "reward_after = excluded.reward_after, category_ids = excluded.category_ids, "
            "updated_at = excluded.updated_at",
            settings.enabled, settings.reward_after, ids_text);
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, 'LOYALTY_SETTINGS_CHANGED', 'loyalty_settings', '1', ?2, datetime('now'))",
            user.user_id, details_text);
    tx.commit();
    return get_loyalty_settings(conn);
}

CustomerDto adjust_stamps(db::Connection& conn, std::int64_t customer_id, std::int64_t delta,
                          const auth::SessionUser& user) {
    permissions::require_screen(user, kScreen);
    // Access to the screen is not enough to change a balance: a cashier who has it is still
    // refused.
    if (user.role == auth::Role::Cashier) {
        throw core::AppError::AccessDenied(auth::kManagerRequired);
    }
    // A zero correction skips the ledger and its checks, and simply answers the customer as they
    // stand.
    if (delta != 0) {
        if (delta < -kMaxStampAdjustment || delta > kMaxStampAdjustment) {
            throw core::AppError::Validation(core::texts::customers::kBadStampAdjustment);
        }
        db::Transaction tx(conn);
        // The balance is read inside the transaction that adds the row, so the check and the
        // insert belong to one unit of work.
        std::int64_t after = 0;
        if (__builtin_add_overflow(stamp_balance(conn, customer_id), delta, &after)) {
            throw core::AppError::ArithmeticOverflow(core::texts::customers::kStampBalanceOverflow);
        }
        // The result is tested, not the change. From 5, a delta of -5 leaves 0 and passes, while
        // -6 is refused. From -3, a delta of +2 gives -1 and is refused as well, so a correction
        // of a negative balance must bring it to at least 0.
        if (after < 0) throw core::AppError::Validation(core::texts::customers::kNegativeBalance);
        insert_stamp_row(conn, customer_id, std::nullopt, delta, "ADJUSTED", user.user_id,
                         time_text::now_utc_rfc3339());
        tx.commit();
    }
    return get_customer(conn, customer_id);
}

std::int64_t count_qualifying_items(std::span<const StampItem> items,
                                    std::span<const std::int64_t> category_ids) {
    std::int64_t stamps = 0;
    for (const auto& item : items) {
        // An item without a category qualifies only while the list is empty. With 2 units in
        // category 3 and 1 unit in none, the list {3} gives 2 stamps and an empty list gives 3.
        const bool qualifies =
            category_ids.empty() ||
            (item.category_id && std::find(category_ids.begin(), category_ids.end(),
                                           *item.category_id) != category_ids.end());
        if (!qualifies) continue;
        if (__builtin_add_overflow(stamps, item.quantity, &stamps)) {
            throw core::AppError::ArithmeticOverflow(core::texts::customers::kStampCountOverflow);
        }
    }
    return stamps;
}

std::int64_t earn_stamps_for_order(db::Connection& conn, std::int64_t order_id,
                                   std::optional<std::int64_t> acting_user,
                                   const std::optional<std::string>& created_at) {
    const LoyaltySettingsDto settings = get_loyalty_settings(conn);
    // This exit comes before the order is looked up, so with the card off even an unknown order id
    // answers 0 instead of throwing.
    if (!settings.enabled) return 0;

    std::optional<std::int64_t> customer_id;
    {
        auto st = conn.cached("SELECT customer_id FROM orders WHERE id = ?1");
        st.bind(1, order_id);
        // An order that does not exist is an error; one that exists with a NULL customer is an
        // ordinary sale without stamps.
        if (!st.step()) throw core::AppError::Database(core::texts::customers::kNoRows);
        if (!st.is_null(0)) customer_id = db::column_int64(st, 0);
    }
    if (!customer_id) return 0;

    // This makes a repeated call harmless. It also finds the row earn_sale_stamps writes, so an
    // order credited at the counter is not credited again on completion. REDEEMED rows are left
    // out of the count: an order that only spent stamps can still earn.
    const auto earned = db::query_value<std::int64_t>(
        conn, "SELECT COUNT(*) FROM loyalty_ledger WHERE order_id = ?1 AND reason = 'EARNED'",
        order_id);
    if (earned.value_or(0) > 0) return 0;

    std::vector<StampItem> items;
    {
        // The category is the product's current one, not one recorded with the order, so moving a
        // product between categories changes what an order completed later earns.
        auto st = conn.cached(
            "SELECT p.category_id, oi.quantity FROM order_items oi "
            "JOIN products p ON p.id = oi.product_id WHERE oi.order_id = ?1");
        st.bind(1, order_id);
        while (st.step()) {
            StampItem item;
            if (!st.is_null(0)) item.category_id = db::column_int64(st, 0);
            item.quantity = db::column_int64(st, 1);
            items.push_back(item);
        }
    }
    const std::int64_t stamps = count_qualifying_items(items, settings.category_ids);
    // No row is written here, so nothing marks the order as having earned and a later call counts
    // its lines afresh.
    if (stamps <= 0) return stamps;
    insert_stamp_row(conn, *customer_id, order_id, stamps, "EARNED", acting_user,
                     created_at ? *created_at : time_text::now_utc_rfc3339());
    return stamps;
}

void redeem_reward(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                   std::int64_t stamps, std::int64_t user_id, const std::string& created_at) {
    // The lower bound is tested first because the row stores -stamps: a request of -9 would
    // otherwise add 9 to the balance. An exact match is enough, so 9 stamps against a balance of 9
    // leave 0.
    if (stamps < 1 || stamp_balance(conn, customer_id) < stamps) {
        throw core::AppError::Validation(core::texts::customers::kRewardGone);
    }
    insert_stamp_row(conn, customer_id, order_id, -stamps, "REDEEMED", user_id, created_at);
}

void earn_sale_stamps(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                      std::int64_t stamps, std::int64_t user_id, const std::string& created_at) {
    // A sale that earns nothing is normal and leaves no row, whereas redeem_reward treats the same
    // figure as an error.
    if (stamps < 1) return;
    insert_stamp_row(conn, customer_id, order_id, stamps, "EARNED", user_id, created_at);
}

}  // namespace customers
