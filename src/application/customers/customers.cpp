/*
 * Keeps one customer row for each normalised phone and works out visits, spending, stamps and
 * balance when a customer is read, not when an order is written. The look-up, the save and the
 * edit all end in get_customer, so they return the same full record. The save and the edit pass
 * their input as given to kept::hold, then trim it and write the row with an audit row in a
 * transaction of their own. The link for orders opens no transaction and writes no audit row; it
 * relies on the caller's transaction.
 */
#include "application/customers/customers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/balance/ledger.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/common/sums.hpp"
#include "application/customers/loyalty.hpp"
#include "application/customers/phone.hpp"
#include "application/customers/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace customers {

namespace {

// Shared by save_customer and update_customer, so creating, refreshing and editing a customer all
// carry this action.
constexpr std::string_view kAuditAction = "CUSTOMER_SAVED";
constexpr std::string_view kAuditEntity = "customer";

// Trimmed notes; blank ones count as none.
std::optional<std::string> clean_notes(const std::optional<std::string>& notes) {
    if (!notes) return std::nullopt;
    const std::string_view t = helpers::trim_white_space(*notes);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Finds the row an upsert has just written. SQLite's last insert id would not do, as it stays
// unchanged when ON CONFLICT updates an existing row. No row at this point is a database error,
// not a wrong input.
std::int64_t id_of_phone(db::Connection& conn, const std::string& phone) {
    auto id =
        db::query_value<std::int64_t>(conn, "SELECT id FROM customers WHERE phone = ?1", phone);
    if (!id) throw core::AppError::Database(core::texts::customers::kNoRows);
    return *id;
}

// {"name":…,"notes":…}, the details of an edit's audit row.
std::string edit_details(const std::string& name, const std::optional<std::string>& notes) {
    try {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["name"] = name;
        // Absent notes are written as null, so the key is there in every edit's details.
        j["notes"] = notes ? nlohmann::ordered_json(*notes) : nlohmann::ordered_json(nullptr);
        // The dump throws on text that is not valid UTF-8. update_customer builds the details
        // before it opens its transaction, so such a text changes no row.
        return j.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

}  // namespace

CustomerDto get_customer(db::Connection& conn, std::int64_t customer_id) {
    CustomerDto out;
    {
        auto st =
            conn.cached("SELECT id, phone, name, notes, created_at FROM customers WHERE id = ?1");
        st.bind(1, customer_id);
        if (!st.step()) throw core::AppError::Validation(core::texts::customers::kCustomerNotFound);
        out.id = db::column_int64(st, 0);
        out.phone = db::column_text(st, 1);
        out.name = db::column_text(st, 2);
        out.notes = db::column_opt_text(st, 3);
        out.created_at = db::column_text(st, 4);
    }
    {
        // The last visit by time, not by text: orders carry their time in two stored forms.
        constexpr sums::Rows kSpent{"orders", "total_cents",
                                    "customer_id = ?1 AND order_status = 'COMPLETED'"};
        // SQLite's SUM fails when an integer total overflows, so the query runs inside this
        // wrapper, which gets the message for that case. kSpent repeats the condition of the query
        // below; the two must change together.
        sums::naming_rows(
            conn, {kSpent}, "Customer spending total exceeds i64 bounds",
            [&] {
                auto st = conn.cached(
                    "SELECT COUNT(*), COALESCE(SUM(total_cents), 0), "
                    "(SELECT created_at FROM orders WHERE customer_id = ?1 AND "
                    "order_status = 'COMPLETED' ORDER BY julianday(created_at) DESC LIMIT 1) "
                    "FROM orders WHERE customer_id = ?1 AND order_status = 'COMPLETED'");
                st.bind(1, customer_id);
                // An aggregate without GROUP BY yields one row even for a customer with no
                // completed orders: 0 visits, 0 spent and no last visit.
                if (!st.step()) throw core::AppError::Database(core::texts::customers::kNoRows);
                out.visits = db::column_int64(st, 0);
                out.total_spent_cents = sums::total(st, 1);
                out.last_visit_at = db::column_opt_text(st, 2);
            },
            customer_id);
    }
    const LoyaltySettingsDto settings = get_loyalty_settings(conn);
    out.stamps = stamp_balance(conn, customer_id);
    // With the programme off the stamps are still shown, but no reward is. 12 stamps with a reward
    // after 10 are ready while it is on; while it is off the same customer gets reward_after 0 and
    // not ready.
    out.reward_after = settings.enabled ? settings.reward_after : 0;
    out.reward_ready = settings.enabled && out.stamps >= settings.reward_after;
    out.balance_cents = balance::current_balance(conn, customer_id);
    return out;
}

std::optional<CustomerDto> find_by_phone(db::Connection& conn, std::string_view phone) {
    // Saved phones went through the same function, so an exact match finds the customer however
    // the number was typed.
    const std::string normalized = normalize_phone(phone);
    auto id = db::query_value<std::int64_t>(conn, "SELECT id FROM customers WHERE phone = ?1",
                                            normalized);
    if (!id) return std::nullopt;
    return get_customer(conn, *id);
}

CustomerDto save_customer(db::Connection& conn, std::string_view phone, std::string_view name,
                          const std::optional<std::string>& notes, const auth::SessionUser& user) {
    // A text that is no phone finds no customer: the bounds hold as they stand, and the phone's
    // own refusal follows.
    std::string key;
    try {
        key = normalize_phone(phone);
    } catch (const core::AppError&) {
    }
    kept::hold(conn, SaveCustomerDto{std::string(phone), std::string(name), notes}, key);
    const std::string normalized = normalize_phone(phone);
    const std::string trimmed_name(helpers::trim_white_space(name));
    const std::optional<std::string> trimmed_notes = clean_notes(notes);
    const std::string now = time_text::now_utc_rfc3339();

    db::Transaction tx(conn);
    // One statement both creates and refreshes, with excluded standing for the row that was to be
    // inserted. If "Mona" is stored with notes, a save with a blank name and no notes keeps both
    // and moves only updated_at. created_at is not in the update list, so it keeps the time of the
    // first save. A new customer with a blank name is stored with an empty one.
    db::run(conn,
            "INSERT INTO customers (phone, name, notes, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?4) "
            "ON CONFLICT(phone) DO UPDATE SET "
            "name = CASE WHEN excluded.name <> '' THEN excluded.name ELSE customers.name END, "
            "notes = COALESCE(excluded.notes, customers.notes), updated_at = excluded.updated_at",
            normalized, trimmed_name, trimmed_notes, now);
    const std::int64_t id = id_of_phone(conn, normalized);
    helpers::insert_named_audit(tx, user, kAuditAction, kAuditEntity, id, trimmed_name, now);
    tx.commit();
    // Read back from the row, because a name or notes that were kept are not in the arguments.
    return get_customer(conn, id);
}

CustomerDto update_customer(db::Connection& conn, std::int64_t customer_id, std::string_view name,
                            const std::optional<std::string>& notes,
                            const auth::SessionUser& user) {
    kept::hold(conn, UpdateCustomerDto{customer_id, std::string(name), notes}, customer_id);
    const std::string trimmed_name(helpers::trim_white_space(name));
    const std::optional<std::string> trimmed_notes = clean_notes(notes);
    const std::string details = edit_details(trimmed_name, trimmed_notes);
    const std::string now = time_text::now_utc_rfc3339();

    db::Transaction tx(conn);
    // Unlike the save, this writes a blank name as it is. SQLite counts matched rows even when the
    // values stay the same, so 0 can only mean that the id is unknown, and the throw comes before
    // the audit row and the commit.
    const int changed =
        db::run(conn, "UPDATE customers SET name = ?2, notes = ?3, updated_at = ?4 WHERE id = ?1",
                customer_id, trimmed_name, trimmed_notes, now);
    if (changed == 0) throw core::AppError::Validation(core::texts::customers::kCustomerNotFound);
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, datetime('now'))",
            user.user_id, kAuditAction, kAuditEntity, std::to_string(customer_id), details);
    tx.commit();
    return get_customer(conn, customer_id);
}

std::optional<std::int64_t> upsert_customer_by_phone(db::Connection& conn, std::string_view phone,
                                                     std::string_view name) {
    // Online orders without a phone carry zeros; they name nobody.
    if (phone.find_first_of("123456789") == std::string_view::npos) return std::nullopt;
    std::string normalized;
    try {
        normalized = normalize_phone(phone);
    } catch (const core::AppError&) {
        // A phone that normalize_phone refuses must not stop the order: it goes on without a
        // customer.
        return std::nullopt;
    }
    const std::string trimmed_name(helpers::trim_white_space(name));
    const std::string now = time_text::now_utc_rfc3339();
    // The reverse of the counter's save: here the stored name wins. An order for "M." leaves a
    // stored "Mona" alone and fills in only an empty name. On a conflict updated_at is not
    // touched, so an order does not count as an edit.
    db::run(conn,
            "INSERT INTO customers (phone, name, created_at, updated_at) VALUES (?1, ?2, ?3, ?3) "
            "ON CONFLICT(phone) DO UPDATE SET "
            "name = CASE WHEN customers.name = '' THEN excluded.name ELSE customers.name END",
            normalized, trimmed_name, now);
    return id_of_phone(conn, normalized);
}

}  // namespace customers
