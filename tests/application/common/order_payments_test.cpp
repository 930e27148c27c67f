// Zone runs: these cases read or write local days and times.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/common/order_payments.hpp"
#include "application/drawer_supplier/movement_shift.hpp"
#include "application/drawer_supplier/owner_withdrawal.hpp"
#include "application/returns/records.hpp"
#include "application/returns/returns_fixture.hpp"
#include "application/shifts/close.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/manual_movements.hpp"

namespace returns_test {
namespace {

using helpers::ChangeOrderPaymentDto;
using test_support::error_text;

// Adds to the returns fixture a shortcut for the payment change and two readers that turn an
// order's tenders and its cash pay-ins into short texts, so a whole state can be compared in one
// line.
class PaymentChange : public ReturnsDb {
protected:
    // Acts as the cashier unless a user is passed; the closed shift cases pass a manager or the
    // owner.
    orders::OrderDto change(std::int64_t order, std::vector<sale_test::PaymentInputDto> tenders,
                            const auth::SessionUser* user = nullptr) {
        return helpers::change_order_payment(*conn, {order, std::move(tenders)},
                                             user ? *user : cashier);
    }
    // The inner query sorts by id so that the tenders are joined in the order they were stored, as
    // in "CASH 3000, CREDIT_CARD 2000".
    std::string tenders(std::int64_t order) {
        return text(
            "SELECT GROUP_CONCAT(payment_method || ' ' || amount_cents, ', ') FROM "
            "(SELECT * FROM payments WHERE order_id = " +
            std::to_string(order) + " ORDER BY id)");
    }
    // The trailing '%' matches both "Sale #N" and "Sale #N Payment", so cash booked later is found
    // too. Amounts are joined, not summed: two pay-ins of 1000 and 4000 would read "1000,4000" and
    // not "5000". No pay-in gives an empty text.
    std::string pay_ins(std::int64_t order) {
        return text(
            "SELECT COALESCE(GROUP_CONCAT(amount_cents), '') FROM cash_drawer_movements "
            "WHERE movement_type = 'PAY_IN' AND reason LIKE 'Sale #' || (SELECT "
            "order_number FROM orders WHERE id = " +
            std::to_string(order) + ") || '%'");
    }
};

TEST_F(PaymentChange, ChecksComeInOrderWithTheirTextsAndChangeNothing) {
    // One latte costs 4000, the total that the tender cases below are measured against.
    const auto sale = [&] {
        return sell({{.product_id = latte, .quantity = 1}}, {{"CASH", 4000}});
    };
    struct Case {
        const char* what;
        // Called inside the loop, so each case that sells gets a fresh order and cannot be touched
        // by the setup of another.
        std::function<std::int64_t()> order;  // the order to change, set up
        std::vector<sale_test::PaymentInputDto> tenders;
        std::string text;
    };
    // Several cases break more than one rule to show which check wins: the order's own state is
    // refused even though the tender list is empty as well. Others break just one, as the five
    // tenders of 800, which do add up to 4000. In the overflow case two INT64_MAX make -2 when
    // wrapped, and -2 + 4002 = 4000 would match the total, so the sum itself must be checked for
    // overflow.
    const std::vector<Case> cases = {
        {"no such order",
         [] { return std::int64_t{999}; },
         {{"BALANCE", 0}},
         "Order with ID 999 was not found"},
        {"not completed",
         [&] {
             const auto o = sale();
             db::run(*conn, "UPDATE orders SET order_status = 'READY' WHERE id = ?1", o);
             return o;
         },
         {},
         "مينفعش تغيّر الدفع غير لطلب مكتمل ومدفوع ومافيهوش مرتجع."},
        {"returned: its money state is no longer PAID",
         [&] {
             const auto o = sale();
             give_back(o, {item(lines(o)[0], 1)}, "WALLET");
             return o;
         },
         {},
         "مينفعش تغيّر الدفع غير لطلب مكتمل ومدفوع ومافيهوش مرتجع."},
        {"a return on a sale still marked paid",
         [&] {
             const auto o = sale();
             give_back(o, {item(lines(o)[0], 1)}, "WALLET");
             // The return has moved the order off PAID; setting it back lets the case get past the
             // status check and reach the one that looks for a return.
             db::run(*conn, "UPDATE orders SET status = 'PAID' WHERE id = ?1", o);
             return o;
         },
         {},
         "الفاتورة دي عليها مرتجع، فمينفعش تغيّر طريقة دفعها."},
        {"paid on the website",
         [&] {
             const auto o = sale();
             db::run(*conn,
                     "UPDATE payments SET payment_method = 'ONLINE_PAID' WHERE order_id = ?1", o);
             return o;
         },
         {},
         "طلبات الأونلاين بتتدفع من الموقع، مينفعش تتغير من هنا."},
        {"no shift, not the owner",
         [&] {
             const auto o = sale();
             // With no shift on the order the rule for a closed shift applies, so the cashier is
             // turned away with that same text.
             db::run(*conn, "UPDATE orders SET shift_id = NULL WHERE id = ?1", o);
             return o;
         },
         {},
         "Access denied: The shift is closed: only the owner can change this order's payment"},
        {"no tender", sale, {}, "اختار طريقة دفع واحدة على الأقل."},
        {"five tenders",
         sale,
         {{"CASH", 800}, {"CASH", 800}, {"CASH", 800}, {"CASH", 800}, {"CASH", 800}},
         "أقصى عدد لطرق الدفع في البيعة 4."},
        {"a tender of 0, though the sum matches",
         sale,
         {{"CASH", 4000}, {"WALLET", 0}},
         "Financial amount cannot be negative"},
        {"lower-case cash", sale, {{"cash", 4000}}, "طريقة الدفع دي مش متاحة."},
        {"the website's method", sale, {{"ONLINE_PAID", 4000}}, "طريقة الدفع دي مش متاحة."},
        {"the prepaid balance",
         sale,
         {{"BALANCE", 4000}},
         "الدفع بالرصيد بيتعمل وقت البيع بس، مش بعده."},
        {"a sum that would wrap",
         sale,
         {{"CASH", INT64_MAX}, {"CASH", INT64_MAX}, {"CASH", 4002}},
         "Arithmetic calculation overflow: Payment total exceeds i64 bounds"},
        {"a sum other than the total",
         sale,
         {{"CASH", 3000}, {"WALLET", 999}},
         "Payment amount mismatch: expected 4000 cents, received 3999 cents"},
        {"paid from the prepaid balance",
         [&] {
             // The new tender of 4000 in cash is valid by itself, so the refusal can come only
             // from how the order was paid before.
             give_balance(10'000);
             return sell({{.product_id = latte, .quantity = 1}}, {{"BALANCE", 4000}},
                         {.customer_id = customer});
         },
         {{"CASH", 4000}},
         "الطلب ده اتدفع من رصيد العميل، فطريقة دفعه متتغيرش. لو فيه غلط اعمل مرتجع."},
    };
    for (const auto& c : cases) {
        // The order is made before the snapshots, so that what its setup writes does not count as
        // a change.
        const auto order = c.order();
        const auto before_payments = tenders(order);
        const auto before_audits = audits().size();
        EXPECT_EQ(error_text([&] { change(order, c.tenders); }), c.text) << c.what;
        EXPECT_EQ(tenders(order), before_payments) << c.what;
        EXPECT_EQ(audits().size(), before_audits) << c.what;
    }
}

TEST_F(PaymentChange, TendersAndTheSalePayInAreRewritten) {
    struct Case {
        const char* what;
        std::vector<sale_test::PaymentInputDto> before, after;
        std::string method, payments, pay_in;
        bool paid_later = false;  // its cash booked by a later payment, "Sale #… Payment"
    };
    // The order is named after its largest tender, and on a tie after the later one: 3000 in cash
    // against 2000 by card gives CASH, while 2500 each in cash and wallet gives WALLET. The pay-in
    // is the sum of the cash tenders, and there is none when no cash is left.
    const std::vector<Case> cases = {
        {"cash to card",
         {{"CASH", 5000}},
         {{"CREDIT_CARD", 5000}},
         "CREDIT_CARD",
         "CREDIT_CARD 5000",
         ""},
        {"card to cash and card",
         {{"CREDIT_CARD", 5000}},
         {{"CASH", 3000}, {"CREDIT_CARD", 2000}},
         "CASH",
         "CASH 3000, CREDIT_CARD 2000",
         "3000"},
        {"equal tenders: the later names the order",
         {{"CASH", 5000}},
         {{"CASH", 2500}, {"WALLET", 2500}},
         "WALLET",
         "CASH 2500, WALLET 2500",
         "2500"},
        {"cash paid after the order was made, to card",
         {{"CASH", 5000}},
         {{"CREDIT_CARD", 5000}},
         "CREDIT_CARD",
         "CREDIT_CARD 5000",
         "",
         true},
        {"two cash tenders make one pay-in",
         {{"WALLET", 5000}},
         {{"CASH", 1000}, {"CASH", 4000}},
         "CASH",
         "CASH 1000, CASH 4000",
         "5000"},
    };
    for (const auto& c : cases) {
        const auto order = sell({large_latte()}, c.before);
        if (c.paid_later) {
            // Gives the sale's pay-in the reason that a later payment would have, so the change
            // must find and replace that form as well.
            db::run(*conn,
                    "UPDATE cash_drawer_movements SET reason = reason || ' Payment' WHERE reason = "
                    "'Sale #' || (SELECT order_number FROM orders WHERE id = ?1)",
                    order);
        }
        const auto dto = change(order, c.after);
        EXPECT_EQ(dto.payment_method, c.method) << c.what;
        EXPECT_EQ(dto.payments.size(), c.after.size()) << c.what;
        EXPECT_EQ(tenders(order), c.payments) << c.what;
        EXPECT_EQ(pay_ins(order), c.pay_in) << c.what;
        // The two columns are joined without a separator, so "PAIDPAID" means that both still say
        // PAID.
        EXPECT_EQ(
            text("SELECT payment_status || status FROM orders WHERE id = " + std::to_string(order)),
            "PAIDPAID");
    }
    // This is the audit of the last case in the table, from one wallet tender to two cash tenders;
    // adding a case after it changes the expected text.
    EXPECT_EQ(audits().back().details,
              R"({"after":[{"amount_cents":1000,"method":"CASH"},{"amount_cents":4000,)"
              R"("method":"CASH"}],"before":[{"amount_cents":5000,"method":"WALLET"}],)"
              R"("shift_closed":false})");
    EXPECT_EQ(audits().back().action, "PAYMENT_METHOD_CHANGED");
    // The open shift's stored figure waits for its close.
    EXPECT_EQ(value("SELECT COUNT(*) FROM shifts WHERE expected_cash_cents IS NOT NULL"), 0);
}

// Cash the sale booked and the change takes back comes off the drawer's figure: the drawer must
// hold it, as for a cash refund; a change that keeps part of it in cash asks only the rest.
TEST_F(PaymentChange, CashTakenBackMustStillBeInTheDrawer) {
    const auto order = sell({large_latte()}, {{"CASH", 5000}});
    // Computed afresh on each call, so it shows the effect of the latest drop, pay-in or change.
    const auto drawer = [&] {
        return shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    };
    // The float and one cent of the sale go to the safe: 4999 of the sale's 5000 are left.
    shifts::record_cash_drop(*conn, shift, drawer() - 4999, "to the safe", cashier);
    const auto payments = tenders(order);
    const auto audit_count = audits().size();

    // Going fully to card takes all 5000 back while the drawer holds 4999, so it is refused by one
    // cent. The lines after it check that tenders, pay-in, audits and drawer are as before and
    // that no transaction was left open.
    EXPECT_EQ(error_text([&] {
                  change(order, {{"CREDIT_CARD", 5000}});
              }),
              "Insufficient cash in drawer: available 4999 cents, requested 5000 cents");
    EXPECT_EQ(tenders(order), payments);
    EXPECT_EQ(pay_ins(order), "5000");
    EXPECT_EQ(audits().size(), audit_count);
    EXPECT_EQ(drawer(), 4999);
    EXPECT_FALSE(conn->in_transaction());

    // Keeping 3000 in cash takes back just 2000, which the drawer can give: 4999 - 2000 = 2999.
    change(order, {{"CASH", 3000}, {"CREDIT_CARD", 2000}});
    EXPECT_EQ(drawer(), 2999);
    // Exactly what the drawer holds may go: it is left empty, not below.
    shifts::record_pay_in(*conn, shift, 1, "a coin", cashier);
    change(order, {{"CREDIT_CARD", 5000}});
    EXPECT_EQ(drawer(), 0);
    EXPECT_EQ(pay_ins(order), "");
}

TEST_F(PaymentChange, OnAClosedShiftOnlyTheOwnerChangesAndTheStoredExpectedCashFollows) {
    const auto order = sell({large_latte()}, {{"CASH", 5000}});
    const auto shift_cash = shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    // Closes the shift directly in the table, which allows fixed opening and closing times and a
    // known stored figure.
    db::run(*conn,
            "UPDATE shifts SET status = 'CLOSED', opened_at = '2026-03-01 12:00:00', "
            "closed_at = '2026-03-02 12:00:00', "
            "expected_cash_cents = ?1 WHERE id = ?2",
            shift_cash, shift);
    // Drops the days marked during setup, so that rows found later come from the change alone.
    conn->exec("DELETE FROM connector_report_sync");
    const auto manager = caller(add_user("manager", "MANAGER"));

    EXPECT_EQ(error_text([&] {
                  change(order, {{"CREDIT_CARD", 5000}}, &manager);
              }),
              "Access denied: The shift is closed: only the owner can change this order's payment");
    // The refused attempt must not mark a day for pushing either.
    EXPECT_EQ(count("connector_report_sync"), 0);

    change(order, {{"CREDIT_CARD", 5000}}, &owner);
    // The 5000 leaves the figure stored at the close, not just the one computed from the
    // movements.
    EXPECT_EQ(value("SELECT expected_cash_cents FROM shifts WHERE id = " + std::to_string(shift)),
              shift_cash - 5000);
    EXPECT_EQ(pay_ins(order), "");
    // The sale's day and the shift's opening and closing days are pushed again, each the day
    // of the till's own zone (the shift's times are at noon, so that a summer hour more or less
    // than now moves none of them).
    EXPECT_EQ(text("SELECT GROUP_CONCAT(day || ' ' || hash, ', ') FROM "
                   "(SELECT * FROM connector_report_sync ORDER BY day)"),
              text("SELECT date('2026-03-01 12:00:00', 'localtime') || ' dirty, ' || "
                   "date('2026-03-02 12:00:00', 'localtime') || ' dirty, ' || "
                   "date(created_at, 'localtime') || ' dirty' FROM orders"));
    EXPECT_NE(audits().back().details.find(R"("shift_closed":true)"), std::string::npos);
}

// A closed shift's drawer was counted already: a late owner withdrawal may take its figure below
// zero, and a payment change moves that figure (and with it the variance) as such a withdrawal
// does, either way, with no drawer to hold the cash it takes back.
TEST_F(PaymentChange, OnAClosedShiftTheChangeMovesTheStoredFiguresBothWays) {
    const auto order = sell({large_latte()}, {{"CREDIT_CARD", 5000}});
    // The sale was paid by card, so this figure holds none of its money. Closing with exactly this
    // count starts the variance at 0.
    const auto counted = shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    shifts::close_shift(*conn, shift, counted, std::nullopt, {}, cashier);
    // Takes 2500 more than was counted: the expected cash becomes counted - (counted + 2500) =
    // -2500, and the variance, counted less expected, becomes counted + 2500.
    drawer_supplier::record_owner_withdrawal(
        *conn, {.amount_cents = counted + 2500, .shift_id = shift}, owner);
    // Pairs the stored expected cash with the variance offered in the list of shifts. A missing
    // shift or variance reads as -1, which fails the comparison.
    const auto figures = [&] {
        const auto stored =
            value("SELECT expected_cash_cents FROM shifts WHERE id = " + std::to_string(shift));
        for (const auto& option : drawer_supplier::list_drawer_shift_options(*conn, owner)) {
            if (option.id == shift) return std::pair{stored, option.variance_cents.value_or(-1)};
        }
        return std::pair{stored, std::int64_t{-1}};
    };
    // Stops here if the start is wrong, since the steps below build on it.
    ASSERT_EQ(figures(), std::pair(std::int64_t{-2500}, counted + 2500));

    struct Step {
        std::vector<sale_test::PaymentInputDto> tenders;
        std::int64_t expected, variance;
        std::string pay_ins;
    };
    // Each step starts from the tenders the one before it left, so their order matters. From
    // -2500, 5000 in cash gives 2500, and going back to card returns to -2500; then 1000 in cash
    // gives -1500. The variance moves by the same amount the other way.
    const std::vector<Step> steps = {
        {{{"CASH", 5000}}, 2500, counted - 2500, "5000"},
        {{{"CREDIT_CARD", 5000}}, -2500, counted + 2500, ""},
        {{{"CASH", 1000}, {"WALLET", 4000}}, -1500, counted + 1500, "1000"},
        {{{"INSTAPAY", 5000}}, -2500, counted + 2500, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tenders.front().payment_method + " " +
                     std::to_string(step.tenders.front().amount_cents));
        change(order, step.tenders, &owner);
        EXPECT_EQ(figures(), std::pair(step.expected, step.variance));
        // The figure computed from the movements must agree with the stored one after each step,
        // or the two would drift apart.
        EXPECT_EQ(shifts::expected_drawer_cash(*conn, shift).expected_cash_cents, step.expected);
        EXPECT_EQ(pay_ins(order), step.pay_ins);
    }
}

}  // namespace
}  // namespace returns_test
