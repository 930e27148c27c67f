/*
 * Writes shifts, orders, payments, drawer movements, top-ups and failed-checkout audit rows with
 * plain SQL. insert_sale and insert_topup are the composite helpers: they write their main rows
 * and, for a cash tender, a matching PAY_IN through insert_movement, while the other functions
 * write one row each. New ids come from last_insert_rowid on the same connection, so each must be
 * read before the next insert. No transaction is opened here; a caller that wants a group of rows
 * to land together has to hold one.
 */
#include "support/shift_rows.hpp"

#include <optional>
#include <string>

namespace test_support {

std::int64_t insert_shift(db::Connection& conn, const ShiftRow& row) {
    // NULLIF stores an empty closed_at as NULL. Status is written as given and not derived from
    // closed_at, so a closed shift needs both set.
    db::run(conn,
            "INSERT INTO shifts (cashier_id, opened_at, closed_at, opening_cash_cents, status) "
            "VALUES (?1, ?2, NULLIF(?3, ''), ?4, ?5)",
            row.cashier_id, row.opened_at, row.closed_at, row.opening_cash_cents, row.status);
    return conn.last_insert_rowid();
}

void insert_payment(db::Connection& conn, std::int64_t order_id, std::int64_t shift_id,
                    std::string_view method, std::int64_t amount_cents) {
    db::run(conn,
            "INSERT INTO payments (order_id, shift_id, payment_method, amount_cents) "
            "VALUES (?1, ?2, ?3, ?4)",
            order_id, shift_id, method, amount_cents);
}

std::int64_t insert_sale(db::Connection& conn, std::int64_t shift_id, std::int64_t cashier_id,
                         std::string_view method, std::int64_t amount_cents) {
    // Numbers follow the row count: an empty table gives ORD-1, and after two orders the next is
    // ORD-3.
    const auto number = db::query_value<std::int64_t>(conn, "SELECT COUNT(*) + 1 FROM orders");
    const std::string order_number = "ORD-" + std::to_string(number.value_or(1));
    db::run(conn,
            "INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, "
            "total_cents, payment_method) VALUES (?1, ?2, ?3, ?4, ?4, ?5)",
            order_number, shift_id, cashier_id, amount_cents, method);
    // Read before insert_payment, whose own insert would replace the last row id with the
    // payment's.
    const auto order_id = conn.last_insert_rowid();
    insert_payment(conn, order_id, shift_id, method, amount_cents);
    // The comparison is exact, so "cash" in lower case would book no pay-in.
    if (method == "CASH") {
        insert_movement(conn, shift_id, cashier_id, "PAY_IN", amount_cents,
                        "Sale #" + order_number);
    }
    return order_id;
}

void insert_movement(db::Connection& conn, std::int64_t shift_id, std::int64_t user_id,
                     std::string_view kind, std::int64_t amount_cents, std::string_view reason) {
    db::run(conn,
            "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, "
            "authorized_by) VALUES (?1, ?2, ?3, ?4, ?5)",
            shift_id, kind, amount_cents, reason, user_id);
}

std::int64_t insert_sale_line(db::Connection& conn, std::int64_t order_id, std::int64_t product_id,
                              std::int64_t quantity, std::int64_t line_total_cents,
                              std::string_view summary) {
    // The unit price is an integer division that drops the remainder: 1000 cents for 3 units
    // stores 333, while the line total stays 1000. A quantity of 0 makes SQLite yield NULL for the
    // price.
    db::run(conn,
            "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
            "line_total_cents, modifiers_summary) VALUES (?1, ?2, ?3 / ?4, ?4, ?3, NULLIF(?5, ''))",
            order_id, product_id, line_total_cents, quantity, summary);
    return conn.last_insert_rowid();
}

void insert_topup(db::Connection& conn, std::int64_t shift_id, std::int64_t user_id,
                  std::string_view method, std::int64_t paid_cents) {
    // The count gives each new customer a different phone while none are deleted: 01001 for the
    // first, 01002 for the second.
    const auto n = db::query_value<std::int64_t>(conn, "SELECT COUNT(*) + 1 FROM customers");
    db::run(conn,
            "INSERT INTO customers (name, phone, created_at, updated_at) "
            "VALUES ('Customer', ?1, datetime('now'), datetime('now'))",
            "0100" + std::to_string(n.value_or(1)));
    const auto customer = conn.last_insert_rowid();
    // ?2 fills both delta_cents and paid_cents, so the balance grows by exactly what was paid.
    db::run(conn,
            "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, shift_id, "
            "paid_method, paid_cents, created_by, created_at) "
            "VALUES (?1, ?2, 'TOPUP', ?3, ?4, ?2, ?5, datetime('now'))",
            customer, paid_cents, shift_id, method, user_id);
    if (method == "CASH") {
        insert_movement(conn, shift_id, user_id, "PAY_IN", paid_cents,
                        "شحن رصيد عميل #" + std::to_string(customer));
    }
}

void insert_failed_checkout(db::Connection& conn, std::int64_t shift_id, std::int64_t user_id) {
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'CHECKOUT_FAILED', 'shift', ?2, '{}', datetime('now'))",
            user_id, std::to_string(shift_id));
}

}  // namespace test_support
