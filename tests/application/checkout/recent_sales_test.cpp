/*
 * Checks the list of recent orders that checkout returns: newest first, cut to a limit, tender
 * methods joined into one text, and nulls kept where an order has no shift or sequence number. The
 * fixture opens a shift for one cashier, and the tests add orders through helpers and plain
 * INSERTs. Results are compared once as a short text and once as the JSON they serialise to.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/checkout/recent_sales.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

class RecentSales : public test_support::MigratedFile {
protected:
    RecentSales() : cashier(add_user("mona", "CASHIER")) {
        shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
    }

    // Flattens the list into one text, so a single comparison covers both content and order. A
    // sale without a cashier reads "nobody", and an empty list gives an empty text.
    std::string listed(std::uint32_t limit) {
        std::string out;
        for (const auto& s : checkout::list_recent_sales(*conn, limit)) {
            if (!out.empty()) out += " | ";
            out += s.order_number + " " + s.payment_methods + " " + s.status + " " +
                   s.cashier_name.value_or("nobody");
        }
        return out;
    }

    std::int64_t cashier = 0, shift = 0;
};

TEST_F(RecentSales, NewestFirstWithTheirTendersJoinedAndOrdersNoStaffTook) {
    test_support::insert_sale(*conn, shift, cashier, "CASH", 3000);                     // ORD-1
    const auto split = test_support::insert_sale(*conn, shift, cashier, "CASH", 3000);  // ORD-2
    // With the CASH payment made by insert_sale the order has three tenders. The list names a
    // method once per payment, in insertion order, so CASH appears twice.
    test_support::insert_payment(*conn, split, shift, "CREDIT_CARD", 2000);
    test_support::insert_payment(*conn, split, shift, "CASH", 500);
    // ORD-3: a dine-in order not paid yet; ORD-4: from the website, without a cashier.
    db::run(*conn,
            "INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, total_cents, "
            "status) VALUES ('ORD-3', ?1, ?2, 100, 100, 'PENDING'), "
            "('ORD-4', NULL, NULL, 100, 100, 'PENDING')",
            shift, cashier);
    db::run(*conn, "UPDATE orders SET status = 'PARTIALLY_REFUNDED' WHERE id = 1");

    // The website's order is listed too, so that a payment taken for it can be corrected.
    EXPECT_EQ(listed(50),
              "ORD-4 N/A PENDING nobody | ORD-3 N/A PENDING Full mona | "
              "ORD-2 CASH, CREDIT_CARD, CASH PAID Full mona | "
              "ORD-1 CASH PARTIALLY_REFUNDED Full mona");
    // The limit drops the oldest orders, and a limit of 0 gives an empty list, not an unlimited
    // one.
    EXPECT_EQ(listed(2), "ORD-4 N/A PENDING nobody | ORD-3 N/A PENDING Full mona");
    EXPECT_EQ(listed(0), "");
}

TEST_F(RecentSales, AnOrderWithoutAShiftOrSequenceNumberIsListedWithNulls) {
    const auto order = test_support::insert_sale(*conn, shift, cashier, "WALLET", 4000);
    // The two orders carry different timestamp formats, one with a T and an offset, one with a
    // space. The JSON must return each as it is stored.
    db::run(*conn,
            "UPDATE orders SET created_at = '2026-03-01T10:00:00+00:00', discount_cents = 500, "
            "subtotal_cents = 4500, shift_seq = 7 WHERE id = ?1",
            order);
    // This INSERT names no status, discount or sequence number, so the JSON shows the values PAID,
    // 0 and null for them. Without a payment row the methods read N/A.
    db::run(*conn,
            "INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, total_cents, "
            "created_at) VALUES ('ORD-2', NULL, ?1, 100, 100, '2026-03-01 11:00:00')",
            cashier);
    // ordered_json keeps the fields in the order they were written, so comparing the dumped text
    // also fixes the key order.
    const nlohmann::ordered_json j = checkout::list_recent_sales(*conn, 50);
    EXPECT_EQ(j.dump(),
              R"([{"id":2,"orderNumber":"ORD-2","shiftId":null,"cashierName":"Full mona",)"
              R"("subtotalCents":100,"discountCents":0,"totalCents":100,"paymentMethods":"N/A",)"
              R"("status":"PAID","createdAt":"2026-03-01 11:00:00","shiftSeq":null},)"
              R"({"id":1,"orderNumber":"ORD-1","shiftId":)" +
                  std::to_string(shift) +
                  R"(,"cashierName":"Full mona","subtotalCents":4500,"discountCents":500,)"
                  R"("totalCents":4000,"paymentMethods":"WALLET","status":"PAID",)"
                  R"("createdAt":"2026-03-01T10:00:00+00:00","shiftSeq":7}])");
}

}  // namespace
