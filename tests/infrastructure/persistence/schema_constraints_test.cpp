// The constraints of the migrated schema that stop real faults: widened CHECK lists, the
// partial unique indexes behind idempotent sales, one open shift and exactly-once receiving,
// and the running order number within a shift.

#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

// Builds a small shop in a migrated file, one or two rows of each kind, for the tests to push
// against. Most refusals depend on these rows: a probe collides with request 'req-1', with the
// open shift of cashier 2 or with the receipt of invoice 1. Changing a row here can turn a probe
// that should be refused into one that is accepted.
class Schema : public test_support::MigratedFile {
protected:
    Schema() {
        // Parents come before children, since foreign keys are enforced while the rows go in. The
        // ids are written out because the probes refer to them. Shift 1 leaves its status to the
        // default, which is open, and shift 2 of the same cashier is closed, so both a second open
        // shift and a reopening can be tried. Invoice 1 already has its ledger entry and the
        // movement of material 1, so posting either again is a duplicate, while material 2 has no
        // movement yet.
        conn->exec(R"sql(
            INSERT INTO users (id, username, full_name, role, pin_hash) VALUES
                (1, 'owner', 'Owner', 'OWNER', 'h'), (2, 'cashier', 'Cashier', 'CASHIER', 'h');
            INSERT INTO shifts (id, cashier_id, opening_cash_cents) VALUES (1, 2, 0);
            INSERT INTO shifts (id, cashier_id, opening_cash_cents, status, closed_at) VALUES (2, 2, 0, 'CLOSED', '2024-01-01 10:00:00');
            INSERT INTO categories (id, name) VALUES (1, 'Drinks');
            INSERT INTO products (id, category_id, name, selling_price_cents, search_token) VALUES (1, 1, 'Latte', 500, 'latte');
            INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents, client_request_id)
                VALUES (1, 'ORD-1001', 1, 2, 500, 500, 'req-1');
            INSERT INTO raw_materials (id, sku, name, category, base_unit, current_stock_milli, search_token)
                VALUES (1, 'MILK', 'Milk', 'DAIRY', 'ML', 1000, 'milk'), (2, 'BEANS', 'Beans', 'COFFEE_BEANS', 'G', 1000, 'beans');
            INSERT INTO suppliers (id, name, search_token) VALUES (1, 'Beans Co', 'beans co');
            INSERT INTO purchase_invoices (id, invoice_number, supplier_id, invoice_date, created_by_user_id)
                VALUES (1, 'PI-1', 1, '2024-01-01', 1);
            INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, balance_after_cents, reference_type, reference_id, user_id)
                VALUES (1, 'INVOICE', 1000, 1000, 'PURCHASE_INVOICE', '1', 1);
            INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli, balance_after_milli,
                                                unit_cost_milli_cents, reference_type, reference_id, user_id)
                VALUES (1, 'PURCHASE', 1000, 1000, 10, 'PURCHASE_INVOICE', '1', 1);
            INSERT INTO customers (id, phone, created_at, updated_at) VALUES (1, '0100', 'x', 'x');
        )sql");
    }

    // The extended result code of the batch, 0 when it is accepted; nothing of it is kept.
    int outcome(const std::string& sql) {
        // With no transaction open, the savepoint starts one, so a batch of several statements can
        // be undone as a whole. A probe must not begin or commit a transaction itself.
        conn->exec("SAVEPOINT probe");
        int code = 0;
        try {
            // Stops at the first statement that fails. In a probe of two inserts the first is
            // meant to pass and the second to be refused, but the code alone does not tell which
            // of them failed.
            conn->exec(sql);
        } catch (const core::AppError& e) {
            // The primary code would be SQLITE_CONSTRAINT for a CHECK, a UNIQUE and a foreign key
            // alike; only the extended code tells them apart. A misspelt statement gives another
            // code again, so it cannot pass for a refusal by a constraint.
            code = e.sqlite_extended_code();
        }
        // Both steps are needed: ROLLBACK TO undoes the changes but leaves the savepoint open, and
        // RELEASE then closes it. It runs after success and failure alike, as a constraint failure
        // undoes only its own statement and keeps the transaction. A deferred foreign key would be
        // judged at the release, when its rows are already gone, so only immediate ones can show
        // up in the result.
        conn->exec("ROLLBACK TO probe; RELEASE probe");
        return code;
    }
};

// One batch to try and the answer it should get. `sql` may hold several statements, which is how a
// duplicate is made when the fixture has no first row for it.
struct Probe {
    const char* what;
    const char* sql;
    int expected;  // extended result code, 0 when accepted
};

// Zero is what outcome() starts from and keeps when nothing is thrown.
constexpr int ok = 0;
constexpr int check = SQLITE_CONSTRAINT_CHECK;
constexpr int unique = SQLITE_CONSTRAINT_UNIQUE;
constexpr int foreign_key = SQLITE_CONSTRAINT_FOREIGNKEY;

// Pairs refusals with close neighbours that must be accepted, so that a constraint that is too
// wide fails as well as one that is missing. For instance, the same drawer reason twice is refused
// for an expense but accepted for a cash drop, and a zero quantity is refused for an adjustment
// but accepted for a sale.
TEST_F(Schema, ConstraintsAcceptAndRefuseTheRightRows) {
    // The lists compare text exactly, so 'balance' in lower case is an unknown method, while
    // supplier names ignore case and 'BEANS CO' meets 'Beans Co'. The waste probe takes 2000 from
    // a stock of 1000, and its balance of -1000 is what the CHECK refuses. A repeated reference is
    // a duplicate for an invoice entry and not for a supplier payment, since that unique index
    // covers only part of the rows. User 2 cannot be deleted because shifts and an order still
    // point to it.
    const std::vector<Probe> probes{
        // The lists widened by editing the stored definitions.
        {"order paid by balance", "UPDATE orders SET payment_method = 'BALANCE' WHERE id = 1", ok},
        {"order with unknown method", "UPDATE orders SET payment_method = 'BITCOIN' WHERE id = 1",
         check},
        {"payment by balance",
         "INSERT INTO payments (order_id, shift_id, payment_method, amount_cents) VALUES (1, 1, 'BALANCE', 500)",
         ok},
        {"payment by unknown method",
         "INSERT INTO payments (order_id, shift_id, payment_method, amount_cents) VALUES (1, 1, 'balance', 500)",
         check},
        {"refund to balance",
         "INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, refund_method, reason) VALUES (1, 1, 2, 0, 'BALANCE', 'r')",
         ok},
        {"refund as online payment",
         "INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, refund_method, reason) VALUES (1, 1, 2, 0, 'ONLINE_PAID', 'r')",
         check},
        {"raw material MEAT",
         "INSERT INTO raw_materials (sku, name, category, base_unit, search_token) VALUES ('B', 'Beef', 'MEAT', 'G', 'b')",
         ok},
        {"raw material SAUCES",
         "INSERT INTO raw_materials (sku, name, category, base_unit, search_token) VALUES ('S', 'Tahini', 'SAUCES', 'G', 't')",
         ok},
        {"raw material unknown category",
         "INSERT INTO raw_materials (sku, name, category, base_unit, search_token) VALUES ('T', 'Toy', 'TOYS', 'PCS', 't')",
         check},
        {"manager role",
         "INSERT INTO users (username, full_name, role, pin_hash) VALUES ('m', 'M', 'MANAGER', 'h')",
         ok},
        {"owner row in role permissions",
         "INSERT INTO role_permissions (role, tab, allowed, updated_at) VALUES ('OWNER', 'POS', 1, 'x')",
         check},

        // One sale per client request; orders without one are unlimited.
        {"client request id reused",
         "INSERT INTO orders (order_number, subtotal_cents, total_cents, client_request_id) VALUES ('ORD-1002', 1, 1, 'req-1')",
         unique},
        {"orders without client request id",
         "INSERT INTO orders (order_number, subtotal_cents, total_cents) VALUES ('ORD-1002', 1, 1); "
         "INSERT INTO orders (order_number, subtotal_cents, total_cents) VALUES ('ORD-1003', 1, 1)",
         ok},

        // One open shift per cashier.
        {"second open shift", "INSERT INTO shifts (cashier_id, opening_cash_cents) VALUES (2, 0)",
         unique},
        {"reopening a closed shift", "UPDATE shifts SET status = 'OPEN' WHERE id = 2", unique},
        {"another closed shift",
         "INSERT INTO shifts (cashier_id, opening_cash_cents, status) VALUES (2, 0, 'CLOSED')", ok},
        {"open shift of another cashier",
         "INSERT INTO shifts (cashier_id, opening_cash_cents) VALUES (1, 0)", ok},

        // Receiving an invoice posts once.
        {"second ledger entry for an invoice",
         "INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, balance_after_cents, reference_type, reference_id, user_id) VALUES (1, 'INVOICE', 1000, 2000, 'PURCHASE_INVOICE', '1', 1)",
         unique},
        {"repeated ledger reference of another type",
         "INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, balance_after_cents, reference_type, reference_id, user_id) VALUES (1, 'PAYMENT', -10, 990, 'SUPPLIER_PAYMENT', '1', 1); "
         "INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, balance_after_cents, reference_type, reference_id, user_id) VALUES (1, 'PAYMENT', -10, 980, 'SUPPLIER_PAYMENT', '1', 1)",
         ok},
        {"second movement of a material for an invoice",
         "INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, reference_type, reference_id, user_id) VALUES (1, 'PURCHASE', 1000, 2000, 10, 'PURCHASE_INVOICE', '1', 1)",
         unique},
        {"another material of the same invoice",
         "INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, reference_type, reference_id, user_id) VALUES (2, 'PURCHASE', 1000, 2000, 10, 'PURCHASE_INVOICE', '1', 1)",
         ok},
        {"zero adjustment of a material",
         "INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, reference_type, reference_id, user_id) VALUES (1, 'ADJUSTMENT', 0, 1000, 10, 'ADJ', '1', 1)",
         check},
        {"zero sale consumption",
         "INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, reference_type, reference_id, user_id) VALUES (1, 'SALE_CONSUMPTION', 0, 1000, 10, 'ORDER', '1', 1)",
         ok},
        {"movement below zero stock",
         "INSERT INTO raw_material_movements (raw_material_id, movement_type, quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, reference_type, reference_id, user_id) VALUES (1, 'WASTE', -2000, -1000, 10, 'W', '1', 1)",
         check},
        {"online order deducted twice",
         "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, balance_after, unit_cost_cents, reference_type, reference_id, user_id) VALUES (1, 'SALE', -1, 0, 0, 'ONLINE_ORDER', 'X1', 1); "
         "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, balance_after, unit_cost_cents, reference_type, reference_id, user_id) VALUES (1, 'SALE', -1, 0, 0, 'ONLINE_ORDER', 'X1', 1)",
         unique},
        {"expense paid from the drawer twice",
         "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by) VALUES (1, 'PAY_OUT_EXPENSE', 100, 'Expense #EXP-1', 1); "
         "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by) VALUES (1, 'PAY_OUT_EXPENSE', 100, 'Expense #EXP-1', 1)",
         unique},
        {"cash drops with one reason",
         "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by) VALUES (1, 'CASH_DROP', 100, 'Expense #EXP-1', 1); "
         "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by) VALUES (1, 'CASH_DROP', 100, 'Expense #EXP-1', 1)",
         ok},
        {"second active recipe",
         "INSERT INTO product_recipes (product_id) VALUES (1); INSERT INTO product_recipes (product_id) VALUES (1)",
         unique},
        {"second open attendance",
         "INSERT INTO attendance_records (user_id, clock_in_at, source) VALUES (2, '2024-01-01 08:00:00', 'PIN'); "
         "INSERT INTO attendance_records (user_id, clock_in_at, source) VALUES (2, '2024-01-01 09:00:00', 'PIN')",
         unique},
        {"supplier name differing in case",
         "INSERT INTO suppliers (name, search_token) VALUES ('BEANS CO', 'x')", unique},
        {"zero balance entry",
         "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, created_at) VALUES (1, 0, 'TOPUP', 'x')",
         check},
        {"loyalty reward after one stamp", "UPDATE loyalty_settings SET reward_after = 1", check},
        {"deleting a user still referenced", "DELETE FROM users WHERE id = 2", foreign_key},
    };
    // Each probe meets the rows of the constructor and nothing else, because outcome() undoes the
    // one before it. The probes can therefore stand in any order, and several can use the same
    // order number.
    for (const auto& p : probes) {
        // A mismatch is reported with the name of the case and the loop goes on, so one run shows
        // all the probes that differ.
        EXPECT_EQ(outcome(p.sql), p.expected) << p.what;
    }
}

// Follows the number of an order through inserts and moves between shifts. The statements build on
// one another, as nothing is rolled back here, so the expected text of each step depends on the
// steps before it.
TEST_F(Schema, OrdersAreNumberedWithinTheirShift) {
    // Order 1 comes from the constructor and is number 1 of shift 1, so order 2 becomes 2 there.
    // In shift 3 order 3 gets 1 and order 4 brings its own 7. Order 5 then gets 8, one more than
    // the highest and not one more than the count, which would be 3.
    conn->exec(R"sql(
        INSERT INTO shifts (id, cashier_id, opening_cash_cents) VALUES (3, 1, 0);
        INSERT INTO orders (id, order_number, shift_id, subtotal_cents, total_cents) VALUES (2, 'ORD-2', 1, 1, 1);
        INSERT INTO orders (id, order_number, shift_id, subtotal_cents, total_cents) VALUES (3, 'ORD-3', 3, 1, 1);
        INSERT INTO orders (id, order_number, shift_id, subtotal_cents, total_cents, shift_seq) VALUES (4, 'ORD-4', 3, 1, 1, 7);
        INSERT INTO orders (id, order_number, shift_id, subtotal_cents, total_cents) VALUES (5, 'ORD-5', 3, 1, 1);
        INSERT INTO orders (id, order_number, subtotal_cents, total_cents) VALUES (6, 'ORD-6', 1, 1);
    )sql");
    auto seqs = [&] {
        // The inner query sorts by id, so the text lists the orders in that order. COALESCE shows
        // a missing number as "-"; without it the joined text would be NULL and group_concat would
        // drop the order.
        return text(
            "SELECT group_concat(id || ':' || COALESCE(shift_seq, '-')) FROM (SELECT * FROM orders ORDER BY id)");
    };
    // An explicit number is kept and the next one follows it; no shift, no number.
    EXPECT_EQ(seqs(), "1:1,2:2,3:1,4:7,5:8,6:-");

    // Shift 3 has 8 as its highest number, so the order arrives as 9 and gives up its 2 in shift
    // 1.
    conn->exec(
        "UPDATE orders SET shift_id = 3 WHERE id = 2");  // moved: after the others of shift 3
    EXPECT_EQ(seqs(), "1:1,2:9,3:1,4:7,5:8,6:-");
    // The statement names shift_id again with the value it already has. Numbering must compare the
    // old shift with the new one, or an order would move to the end each time it is saved.
    conn->exec("UPDATE orders SET shift_id = 3, total_cents = 2 WHERE id = 2");  // same shift: kept
    EXPECT_EQ(seqs(), "1:1,2:9,3:1,4:7,5:8,6:-");
    // Order 2 has left shift 1, so the highest number there is the 1 of order 1, and order 6 takes
    // the freed 2.
    conn->exec("UPDATE orders SET shift_id = 1 WHERE id = 6");  // first number in the shift
    EXPECT_EQ(seqs(), "1:1,2:9,3:1,4:7,5:8,6:2");
    // Shift 1 now holds 1 and 2, so the returning order becomes 3. Counting the 9 it brings from
    // shift 3 would have made it 10.
    conn->exec("UPDATE orders SET shift_id = 1 WHERE id = 2");  // its own old number does not count
    EXPECT_EQ(seqs(), "1:1,2:3,3:1,4:7,5:8,6:2");
    // Order 5 keeps its 8, unlike order 6, which was inserted without a shift and had no number
    // until it joined one.
    conn->exec(
        "UPDATE orders SET shift_id = NULL WHERE id = 5");  // leaving a shift keeps the number
    EXPECT_EQ(seqs(), "1:1,2:3,3:1,4:7,5:8,6:2");
}

}  // namespace
