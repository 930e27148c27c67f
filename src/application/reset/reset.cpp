/*
 * Wipes the practice data and puts stock, tables and counters back to a starting state, optionally
 * removing the menu as well. A request passes the role, confirmation word, PIN and open shift
 * checks; then a backup is made, and one transaction does all the deleting, resetting and logging,
 * so a failure leaves the database as it was. The check and the wipe can also be called
 * separately, in which case the check has to come first. The wipe repeats only the role and shift
 * checks.
 */
#include "application/reset/reset.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "application/auth/pin.hpp"
#include "application/auth/session_user.hpp"
#include "application/backup/create.hpp"
#include "application/reset/texts.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "domain/pin_guard.hpp"

namespace reset {

namespace {

// Compared exactly once white space around the typed text is trimmed.
constexpr std::string_view kWord = "مسح";

// Rows outside the two lists that point into them without an ON DELETE action: the order
// promotions, the stamps and balance entries of the wiped orders, returns and shifts, and the
// shifts' material counts. They are practice data of the wiped rows and go with them; the
// customers' manual stamps and balance entries stay.
constexpr std::array<std::string_view, 4> kDependentRows{
    "DELETE FROM order_promotions", "DELETE FROM loyalty_ledger WHERE order_id IS NOT NULL",
    "DELETE FROM customer_balance_ledger WHERE order_id IS NOT NULL OR return_id IS NOT NULL OR "
    "shift_id IS NOT NULL",
    "DELETE FROM shift_material_counts"};

// With the menu gone, a promotion that named a wiped product or category would change its
// meaning (a category discount on everything); it stays, switched off and detached.
constexpr std::array<std::string_view, 3> kMenuDependentRows{
    "UPDATE promotions SET is_active = 0 WHERE category_id IS NOT NULL OR id IN (SELECT "
    "promotion_id FROM promotion_items)",
    "DELETE FROM promotion_items", "UPDATE promotions SET category_id = NULL"};

// Writes one movement for each product with stock, negative stock included. Delta and balance are
// both the current stock, so the movement history starts again from zero and ends at the figure
// the product row shows.
constexpr std::string_view kOpeningProducts =
    "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, balance_after, "
    "unit_cost_cents, reference_type, reference_id, notes, user_id, created_at) SELECT id, "
    "'ADJUSTMENT', stock, stock, cost_price_cents, 'OPENING_BALANCE', 'OPENING', 'رصيد أول المدة', "
    "?1, ?2 FROM products WHERE stock <> 0";

// The same for raw materials, with the total cost rounded to whole cents by adding half the
// divisor first. 1500 milli at 12345 milli-cents gives 18517500; plus 500000 and divided by
// 1000000 that is 19 cents.
constexpr std::string_view kOpeningRawMaterials =
    "INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli, "
    "balance_after_milli, unit_cost_milli_cents, total_cost_cents, reference_type, reference_id, "
    "notes, user_id, created_at) SELECT id, 'ADJUSTMENT', current_stock_milli, "
    "current_stock_milli, cost_per_base_unit_milli_cents, (current_stock_milli * "
    "cost_per_base_unit_milli_cents + 500000) / 1000000, 'OPENING_BALANCE', 'OPENING', "
    "'رصيد أول المدة', ?1, ?2 FROM raw_materials WHERE current_stock_milli <> 0";

void check_pin(db::Connection& conn, const ResetTrialDataDto& request,
               const auth::SessionUser& caller) {
    // Read from the database, not the session, so a user deactivated since signing in yields no
    // hash.
    const auto hash = db::query_value<std::string>(
        conn, "SELECT pin_hash FROM users WHERE id = ?1 AND is_active = 1", caller.user_id);
    // Asked before the PIN is compared, so a refusal here ends the attempt without a comparison or
    // another counted failure.
    pin_guard::check_locked(caller.username);
    // A missing hash takes the same path as a wrong PIN: it is counted and answered with the same
    // text.
    if (hash && verify_owner_pin(request.pin, *hash)) {
        pin_guard::clear(caller.username);
        return;
    }
    pin_guard::register_failure(caller.username);
    throw core::AppError::Validation(core::texts::reset::kWrongPin);
}

void require_reset_owner(const auth::SessionUser& caller) {
    if (caller.role != auth::Role::Owner) {
        throw core::AppError::AccessDenied(auth::kOwnerRequired);
    }
}

// The caller's own open shift does not stop the reset; one open shift of another cashier does.
void require_no_other_open_shift(db::Connection& conn, const auth::SessionUser& caller) {
    if (count_other_open_shifts(conn, caller.user_id) > 0) {
        throw core::AppError::Validation(core::texts::reset::kOtherShiftsOpen);
    }
}

// Table names cannot be bound as SQL parameters, so they are joined into the text; the lists must
// be fixed names from the program, and the prefix must end in a space.
void exec_each(db::Connection& conn, std::string_view prefix, auto&& list) {
    for (std::string_view item : list) conn.exec(std::string(prefix) + std::string(item));
}

}  // namespace

// The table name goes into the SQL text as it stands, so callers pass a fixed name, never input.
std::int64_t count_table_rows(db::Connection& conn, std::string_view table) {
    return db::query_value<std::int64_t>(conn, "SELECT COUNT(*) FROM " + std::string(table))
        .value_or(0);
}

std::int64_t count_other_open_shifts(db::Connection& conn, std::int64_t user_id) {
    return db::query_value<std::int64_t>(
               conn, "SELECT COUNT(*) FROM shifts WHERE status = 'OPEN' AND cashier_id <> ?1",
               user_id)
        .value_or(0);
}

bool verify_owner_pin(std::string_view typed, std::string_view stored_hash) {
    return auth::verify_pin(text::trim_white_space(typed), stored_hash);
}

// The order matters: a wrong confirmation word throws before the PIN is looked at and so does not
// count as a failed PIN, and open shifts are reported only after a correct PIN.
void check_reset_request(db::Connection& conn, const ResetTrialDataDto& request,
                         const auth::SessionUser& caller) {
    require_reset_owner(caller);
    if (text::trim_white_space(request.confirm) != kWord) {
        throw core::AppError::Validation(core::texts::reset::kConfirmWord);
    }
    check_pin(conn, request, caller);
    require_no_other_open_shift(conn, caller);
}

ResetResultDto reset_trial_data(db::Connection& conn, const std::filesystem::path& folder,
                                const ResetTrialDataDto& request, const auth::SessionUser& caller) {
    check_reset_request(conn, request, caller);
    return reset_checked_request(conn, folder, request, caller);
}

// Expects check_reset_request to have passed for this request, since neither the word nor the PIN
// is looked at here.
ResetResultDto reset_checked_request(db::Connection& conn, const std::filesystem::path& folder,
                                     const ResetTrialDataDto& request,
                                     const auth::SessionUser& caller) {
    // What may have changed since the request was checked: a shift opened meanwhile still
    // stops the wipe.
    require_reset_owner(caller);
    require_no_other_open_shift(conn, caller);
    // A request that leaves both options out clears the stock and keeps the menu.
    const bool zero_stock = request.zero_stock.value_or(true);
    const bool wipe_menu = request.wipe_menu.value_or(false);
    // Made before the transaction begins, so it still holds the rows about to go, and an exception
    // here leaves them untouched.
    const auto safety = backup::create_backup(conn, folder, "pre-reset");
    // The counts must be taken before the deletes. Stock is reported as zeroed after a menu wipe
    // too, even if zero_stock was false.
    ResetResultDto result{safety.file_name, count_table_rows(conn, "orders"),
                          count_table_rows(conn, "shifts"), wipe_menu, wipe_menu || zero_stock};
    const std::string now = time_text::now_utc_sql();

    conn.exec("BEGIN DEFERRED");
    try {
        for (std::string_view sql : kDependentRows) conn.exec(sql);
        // The statements run in list order: promotions are switched off first, while their items
        // and category still show which ones to pick. Detaching first would leave them active.
        if (wipe_menu) {
            for (std::string_view sql : kMenuDependentRows) conn.exec(sql);
        }
        exec_each(conn, "DELETE FROM ", kTrialDataTables);
        // True only when both menu and stock are kept; then the kept stock needs opening movements
        // to explain it.
        const bool opening_balance = !wipe_menu && !zero_stock;
        if (wipe_menu) {
            exec_each(conn, "DELETE FROM ", kMenuTables);
        } else {
            conn.exec("UPDATE suppliers SET current_balance_cents = 0");
            if (zero_stock) {
                conn.exec("UPDATE products SET stock = 0");
                conn.exec("UPDATE raw_materials SET current_stock_milli = 0");
            } else {
                // Runs after the trial tables are emptied, so the opening rows are not deleted
                // with the old ones.
                db::run(conn, kOpeningProducts, caller.user_id, now);
                db::run(conn, kOpeningRawMaterials, caller.user_id, now);
            }
        }
        db::run(conn, "UPDATE tables SET status = 'AVAILABLE', updated_at = ?1", now);
        db::run(conn,
                "UPDATE sequences SET current_value = 1000, updated_at = ?1 WHERE name = "
                "'order_number'",
                now);
        // SQLite keeps the highest AUTOINCREMENT id per table in sqlite_sequence; removing the
        // entry lets an emptied table number from 1 again. The two movement tables already hold
        // opening rows by now, so their counters stay: after a last id of 500, those rows start at
        // 501.
        const auto forget_counter = [&](std::string_view table) {
            if (opening_balance &&
                (table == "inventory_movements" || table == "raw_material_movements")) {
                return;
            }
            db::run(conn, "DELETE FROM sqlite_sequence WHERE name = ?1", table);
        };
        for (auto table : kTrialDataTables) forget_counter(table);
        if (wipe_menu) {
            for (auto table : kMenuTables) forget_counter(table);
        }
        // Comes after the wipe loops, so they cannot remove the marker, and commits only together
        // with the wipe. OR REPLACE lets a later reset overwrite an earlier marker.
        db::run(conn,
                "INSERT OR REPLACE INTO connector_detail_sync (kind, ref, hash, pushed_at) "
                "VALUES ('meta', 'reset_pending', 'pending', ?1)",
                now);
        // Keys in ascending order, as every audit detail is written.
        const nlohmann::ordered_json details{{"backup", result.backup_file},
                                             {"orders", result.orders_deleted},
                                             {"wipe_menu", wipe_menu},
                                             {"zero_stock", zero_stock}};
        db::run(conn,
                "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
                "created_at) VALUES (?1, 'TRIAL_DATA_RESET', 'system', NULL, ?2, ?3)",
                caller.user_id, details.dump(), now);
        conn.exec("COMMIT");
    } catch (...) {
        // SQLite ends the transaction itself on some errors; a ROLLBACK would then fail and hide
        // the original exception.
        if (conn.in_transaction()) conn.exec("ROLLBACK");
        throw;
    }
    return result;
}

}  // namespace reset
