#include "support/shift_rows.hpp"

namespace test_support {

std::int64_t insert_shift(db::Connection& conn, const ShiftRow& row) {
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
    const auto number = db::query_value<std::int64_t>(conn, "SELECT COUNT(*) + 1 FROM orders");
    const std::string order_number = "ORD-" + std::to_string(number.value_or(1));
    db::run(conn,
            "INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, "
            "total_cents, payment_method) VALUES (?1, ?2, ?3, ?4, ?4, ?5)",
            order_number, shift_id, cashier_id, amount_cents, method);
    const auto order_id = conn.last_insert_rowid();
    insert_payment(conn, order_id, shift_id, method, amount_cents);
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

}  // namespace test_support
