/*
 * Tests derive from CustomersDb, which inserts four users as it is constructed and keeps them as
 * session users to hand to the services. Its helpers write straight to the tables through conn,
 * going round the services under test, so a test can set up states those services would refuse,
 * such as a stamp balance below zero. Helpers that create a customer, shift, order or product
 * return the new row id, and later calls take it, so parents are made first: an order and a
 * product before the item that joins them.
 */
#pragma once
// The migrated file with the callers of the customer features (an owner, a manager and two
// cashiers, one allowed the customers screen), and the rows that other subsystems write and
// these features read: shifts, orders with their items, customers and ledger rows.

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/fixture.hpp"

namespace customers_test {

using test_support::error_kind;
using test_support::error_text;

using test_support::kScreenDenied;
inline const std::string kNoCustomer = "العميل ده مش موجود.";

class CustomersDb : public test_support::MigratedFile {
protected:
    // Members are initialised in declaration order, so the user rows go in as owner, manager,
    // clerk, cashier. The owner gets an empty screen list, yet the tests expect the owner to pass
    // the screen checks.
    CustomersDb()
        : owner(caller_with_screens(add_user("owner", "OWNER"), {})),
          manager(caller_with_screens(add_user("manager", "MANAGER"), {"POS", "CUSTOMERS"})),
          clerk(caller_with_screens(add_user("clerk", "CASHIER"), {"POS", "CUSTOMERS"})),
          cashier(caller_with_screens(add_user("cashier", "CASHIER"), {"POS"})) {}

    // The fixed creation and update times let a test tell whether a service has touched the row.
    std::int64_t add_customer(const std::string& phone, const std::string& name = "") {
        db::run(*conn,
                "INSERT INTO customers (phone, name, created_at, updated_at) "
                "VALUES (?1, ?2, '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
                phone, name);
        // This id belongs to the latest insert on the connection, so it must be read before
        // anything else is inserted.
        return conn->last_insert_rowid();
    }

    // An open shift, as the shift opening would leave it.
    std::int64_t open_shift(std::int64_t cashier_id) {
        db::run(*conn, "INSERT INTO shifts (cashier_id, opening_cash_cents) VALUES (?1, 0)",
                cashier_id);
        return conn->last_insert_rowid();
    }

    // The total is also stored as the subtotal. The time is stored as given, so tests can mix the
    // SQL form with RFC 3339.
    std::int64_t add_order(std::optional<std::int64_t> customer_id,
                           const std::string& status = "COMPLETED", std::int64_t total = 1000,
                           const std::string& created_at = "2024-03-01 10:00:00") {
        db::run(*conn,
                "INSERT INTO orders (order_number, subtotal_cents, total_cents, order_status, "
                "customer_id, created_at) VALUES (?1, ?2, ?2, ?3, ?4, ?5)",
                fmt::format("ORD-{:04}", ++orders_), total, status, customer_id, created_at);
        return conn->last_insert_rowid();
    }

    // The category is created on first use, and OR IGNORE lets a second product share it.
    std::int64_t add_product(std::optional<std::int64_t> category_id) {
        if (category_id) {
            db::run(*conn, "INSERT OR IGNORE INTO categories (id, name) VALUES (?1, ?2)",
                    *category_id, fmt::format("cat {}", *category_id));
        }
        db::run(*conn,
                "INSERT INTO products (category_id, name, cost_price_cents, selling_price_cents, "
                "search_token) VALUES (?1, ?2, 100, 500, ?2)",
                category_id, fmt::format("product {}", ++products_));
        return conn->last_insert_rowid();
    }

    // The line total follows from the price of 500, so 3 units give 1500. The order's own total is
    // not updated.
    void add_item(std::int64_t order_id, std::int64_t product_id, std::int64_t quantity) {
        db::run(*conn,
                "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                "line_total_cents) VALUES (?1, ?2, 500, ?3, ?4)",
                order_id, product_id, quantity, 500 * quantity);
    }

    void add_stamps(std::int64_t customer_id, std::int64_t delta,
                    std::optional<std::int64_t> order_id = std::nullopt,
                    const std::string& reason = "ADJUSTED") {
        db::run(*conn,
                "INSERT INTO loyalty_ledger (customer_id, order_id, delta, reason, created_at) "
                "VALUES (?1, ?2, ?3, ?4, '2024-01-01T00:00:00+00:00')",
                customer_id, order_id, delta, reason);
    }

    // Only row 1 is updated, so nothing happens once a test has deleted it. The category text is
    // not checked here, which lets tests store malformed lists.
    void set_card(bool enabled, std::int64_t reward_after = 9,
                  const std::string& category_ids = "[]") {
        db::run(*conn,
                "UPDATE loyalty_settings SET enabled = ?1, reward_after = ?2, category_ids = ?3 "
                "WHERE id = 1",
                enabled, reward_after, category_ids);
    }

    void add_balance(std::int64_t customer_id, std::int64_t delta_cents,
                     const std::string& reason = "ADJUST") {
        db::run(*conn,
                "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, "
                "created_at) VALUES (?1, ?2, ?3, '2024-01-01T00:00:00+00:00')",
                customer_id, delta_cents, reason);
    }

    void set_setting(const std::string& key, const std::string& value) {
        db::run(*conn,
                "INSERT INTO store_settings (key, value) VALUES (?1, ?2) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                key, value);
    }

    auth::SessionUser owner, manager, clerk, cashier;

private:
    // Both counters are raised before use, so the first order is ORD-0001. They keep generated
    // names distinct within a test.
    int orders_ = 0;
    int products_ = 0;
};

}  // namespace customers_test
