/*
 * Tests changes to an order's workflow status and payment status, with their effects on stock,
 * print jobs, tables, the cash drawer, the audit log and the sync outbox. A test usually places a
 * guest order, drives it with move, pay or pay_with, and then reads columns and movements back.
 * Those three helpers return the error text, or "no error" on success, so refusals and successes
 * are compared the same way. Expected order numbers such as ORD-1002 follow the order of creation
 * within a test, so placing another order earlier shifts them.
 */
#include "application/orders/status.hpp"

#include <array>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "application/checkout/recent_sales.hpp"
#include "application/common/order_payments.hpp"
#include "application/orders/values.hpp"
#include "application/shifts/close.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "orders_fixture.hpp"
#include "support/lone_statements.hpp"

namespace {

using orders::UpdateOrderStatusDto;
using orders::UpdatePaymentStatusDto;
using test_support::error_text;

class OrderStatusChanges : public orders_test::OrdersDb {
protected:
    // A guest's order for table 5: PENDING, unpaid, without shift or cashier.
    std::int64_t guest_order(std::string method = "CASH") {
        // The method also affects the starting payment status: with BANK_TRANSFER the order starts
        // as VERIFICATION_REQUIRED, not PENDING.
        auto r = dine_in_by_token(table5.qr_token);
        r.payment_method = std::move(method);
        return orders::create_unified_order(*conn, r, std::nullopt).id;
    }
    // Does not throw on a refusal but returns its message, so a caller that ignores the result
    // would miss a failed move.
    std::string move(std::int64_t id, const std::string& to, const auth::SessionUser& who,
                     std::optional<std::string> reason = std::nullopt) {
        return error_text([&] {
            orders::update_order_status(*conn, UpdateOrderStatusDto{id, to, reason}, who);
        });
    }
    // Without a method the order is paid by the one it was placed with; a given method replaces
    // it, as the CREDIT_CARD payment of a cash order below shows.
    std::string pay(std::int64_t id, const std::string& to, const auth::SessionUser& who,
                    std::optional<std::string> method = std::nullopt) {
        return error_text([&] {
            orders::update_payment_status(*conn, UpdatePaymentStatusDto{id, to, method}, who);
        });
    }
    // Paid as the person taking the money says, as tenders of (method, cents).
    std::string pay_with(std::int64_t id, const auth::SessionUser& who,
                         std::vector<checkout::PaymentInputDto> tenders,
                         const std::string& to = "PAID") {
        // The single method is left empty so that the tenders alone say how the order is paid. The
        // target status can be changed to check that tenders are refused with anything but a
        // payment.
        return error_text([&] {
            orders::update_payment_status(
                *conn, UpdatePaymentStatusDto{id, to, std::nullopt, std::move(tenders)}, who);
        });
    }
    // The column is placed in the SELECT as written, so it may be an expression such as
    // order_status || ' ' || status, which checks two columns at once. In SQLite, joining with a
    // NULL gives NULL, so a column that may be empty needs COALESCE.
    std::string field(std::int64_t id, const std::string& column) {
        return text("SELECT " + column + " FROM orders WHERE id = " + std::to_string(id));
    }
    // SUM over no rows is NULL, which COALESCE turns into 0. The sum spans the whole table, not
    // one shift or order, so a test with several orders has to compare differences or allow for
    // earlier movements.
    std::int64_t drawer(const std::string& type) {
        return value(
            "SELECT COALESCE(SUM(amount_cents), 0) FROM cash_drawer_movements WHERE "
            "movement_type = '" +
            type + "'");
    }
};

TEST_F(OrderStatusChanges, OrderMovesFollowTheWorkflowTable) {
    // The complete list of permitted moves. COMPLETED, CANCELLED and REJECTED do not appear as a
    // starting point, so they are final, and staying in the same status is not a move either.
    const std::set<std::pair<std::string, std::string>> allowed{
        {"PENDING", "ACCEPTED"},    {"PENDING", "CANCELLED"}, {"PENDING", "REJECTED"},
        {"ACCEPTED", "PREPARING"},  {"ACCEPTED", "READY"},    {"ACCEPTED", "COMPLETED"},
        {"ACCEPTED", "CANCELLED"},  {"PREPARING", "READY"},   {"PREPARING", "COMPLETED"},
        {"PREPARING", "CANCELLED"}, {"READY", "COMPLETED"},   {"READY", "CANCELLED"}};
    const auto& all = orders::detail::Texts<orders::OrderStatus>::v;
    // Tries each status against each status, itself included. The values come from the production
    // list, so a newly added status is tested at once and expected to be refused until its moves
    // are added above.
    for (const auto from : all) {
        for (const auto to : all) {
            // A new order for each pair, since a successful move changes the one it was tried on.
            // Its starting status is written directly, which also reaches states that would
            // otherwise take several moves.
            const std::int64_t id = guest_order();
            db::run(*conn, "UPDATE orders SET order_status = ?1 WHERE id = ?2", from, id);
            const std::string what = std::string(from) + " to " + std::string(to);
            // A reason is passed every time, so that a move to REJECTED can only fail because of
            // the workflow table and not for want of a reason.
            const std::string got = move(id, std::string(to), cashier, "نفد");
            if (allowed.contains({std::string(from), std::string(to)})) {
                EXPECT_EQ(got, "no error") << what;
                EXPECT_EQ(field(id, "order_status"), to) << what;
            } else {
                EXPECT_EQ(got, "Invalid order status transition from '" + std::string(from) +
                                   "' to '" + std::string(to) + "'")
                    << what;
            }
        }
    }
    const std::int64_t id = guest_order();
    EXPECT_EQ(move(id, "accepted", cashier), "Invalid order_status: accepted");
    EXPECT_EQ(move(999, "accepted", cashier), "Invalid order_status: accepted")
        << "an unknown status is refused before the order is read";
    EXPECT_EQ(move(999, "ACCEPTED", cashier), "Order with ID 999 was not found");
    // Spaces alone do not count as a reason. The refusal leaves the order PENDING, which lets the
    // next line reject the same order with a real one.
    EXPECT_EQ(move(id, "REJECTED", cashier, "   "),
              "A non-empty rejection reason is required to reject an order");
    EXPECT_EQ(move(id, "REJECTED", cashier, "  نفد  "), "no error");
    EXPECT_EQ(field(id, "rejection_reason"), "  نفد  ") << "stored as received";
}

TEST_F(OrderStatusChanges, AcceptingAndCompletingConsumeOncePrintAndFreeTheTable) {
    // Two orders at the same table, because the table's status has to reflect both and it may only
    // be freed after the last one.
    const std::int64_t first = guest_order();
    const std::int64_t second = guest_order();
    EXPECT_EQ(move(first, "ACCEPTED", cashier), "no error");
    EXPECT_EQ(jobs("KITCHEN_TICKET"), 1);
    EXPECT_EQ(jobs("RECEIPT"), 0) << "accepting prints no receipt";
    // Accepting is what takes the stock: 10 - 2 croissants = 8.
    EXPECT_EQ(value("SELECT stock FROM products WHERE id = " + std::to_string(croissant)), 8);
    EXPECT_EQ(field(first, "rejection_reason"), "<none>");

    EXPECT_EQ(move(second, "ACCEPTED", cashier), "no error");
    EXPECT_EQ(move(second, "PREPARING", cashier), "no error");
    // One order is ACCEPTED and the other PREPARING, and the table shows the further one.
    EXPECT_EQ(tables::get_table(*conn, table5.id).status, "PREPARING");
    EXPECT_EQ(move(first, "COMPLETED", cashier), "no error");
    EXPECT_EQ(jobs("KITCHEN_TICKET"), 2) << "the first order's ticket is not printed again";
    EXPECT_EQ(jobs("RECEIPT"), 1);
    EXPECT_EQ(value("SELECT stock FROM products WHERE id = " + std::to_string(croissant)), 6)
        << "completing an accepted order consumes nothing more";
    // The first order is finished, but the second is still being prepared, so the table must not
    // become AVAILABLE yet.
    EXPECT_EQ(text("SELECT status FROM tables WHERE id = " + std::to_string(table5.id)),
              "PREPARING");
    EXPECT_EQ(move(second, "READY", cashier), "no error");
    EXPECT_EQ(text("SELECT status FROM tables WHERE id = " + std::to_string(table5.id)), "READY");
    EXPECT_EQ(move(second, "COMPLETED", cashier), "no error");
    const auto t = tables::get_table(*conn, table5.id);
    // With the second order completed no open order is left, and only now is the table free.
    EXPECT_EQ(t.status, "AVAILABLE");
    EXPECT_EQ(t.active_order_count, 0u);

    const auto audit = audits().back();
    EXPECT_EQ(audit.action, "ORDER_STATUS_CHANGED");
    EXPECT_EQ(audit.entity, "order");
    // Compared as exact text, so the alphabetical order of the keys and the explicit null for the
    // missing reason are part of what is checked.
    EXPECT_EQ(audit.details, R"({"from_status":"READY","order_id":)" + std::to_string(second) +
                                 R"(,"order_number":"ORD-1002","rejection_reason":null,)"
                                 R"("to_status":"COMPLETED"})");
    EXPECT_EQ(count("cloud_sync_outbox"), 0) << "no platform order, no event";
}

// The printers of the jobs a move queues are read inside the move's own transaction, not once
// more by themselves after its COMMIT.
TEST_F(OrderStatusChanges, AcceptingAndCompletingReadTheirPrintersInsideTheirWrite) {
    const std::int64_t order = guest_order();
    for (const char* to : {"ACCEPTED", "COMPLETED"}) {
        // Created inside the loop, after the order was placed, so each recording covers a single
        // move and a failure names the one responsible.
        const test_support::LoneStatements lone(*conn);
        EXPECT_EQ(move(order, to, cashier), "no error") << to;
        for (const auto& sql : lone.seen())
            EXPECT_EQ(sql.find("FROM printers"), std::string::npos) << to << ": " << sql;
    }
    // These counts show that the jobs really were queued. Without them the loop above would also
    // pass if no printer had been looked up at all.
    EXPECT_EQ(jobs("KITCHEN_TICKET"), 1);
    EXPECT_EQ(jobs("RECEIPT"), 1);
}

TEST_F(OrderStatusChanges, CompletingAPlatformOrderEarnsStampsAndTellsThePlatform) {
    db::run(*conn,
            "INSERT OR REPLACE INTO loyalty_settings (id, enabled, reward_after) VALUES (1, 1, 9)");
    // Uses create_order instead of create_unified_order because the external id P-9 has to be
    // passed along; that id makes it a platform order whose moves are reported.
    const auto order =
        orders::create_order(*conn, delivery(), std::nullopt, orders::InboundOrderContext{"P-9"});
    EXPECT_EQ(move(order.id, "ACCEPTED", manager), "no error");
    EXPECT_EQ(move(order.id, "COMPLETED", manager), "no error");
    // One stamp for each unit sold: 1 latte + 2 croissants = 3.
    EXPECT_EQ(value("SELECT SUM(delta) FROM loyalty_ledger WHERE reason = 'EARNED'"), 3);
    // Takes the newest status event, the one for COMPLETED. Its updated_at is compared with the
    // order's own column, since the time cannot be known beforehand.
    EXPECT_EQ(text("SELECT payload_json FROM cloud_sync_outbox WHERE action = "
                   "'ORDER_STATUS_UPDATED' ORDER BY id DESC LIMIT 1"),
              R"({"external_online_id":"P-9","from_status":"ACCEPTED","order_id":)" +
                  std::to_string(order.id) +
                  R"(,"order_number":"ORD-1001","rejection_reason":null,"to_status":"COMPLETED",)"
                  R"("updated_at":")" +
                  field(order.id, "updated_at") + R"("})");
    // Counts all events for this order, so one that is missing or queued twice is noticed although
    // the query above looks at the newest only.
    EXPECT_EQ(count("SELECT COUNT(1) FROM cloud_sync_outbox WHERE entity_id = 'P-9'"), 3);
}

TEST_F(OrderStatusChanges, CancellingAPaidOrderReturnsItsCashOnlyByAManager) {
    const std::int64_t cash = guest_order();
    EXPECT_EQ(pay(cash, "PAID", cashier), "no error");
    // The cashier may take the payment but not cancel afterwards, since that hands money back. The
    // unpaid order at the end of this test shows that the same cashier may cancel when nothing is
    // owed.
    EXPECT_EQ(move(cash, "CANCELLED", cashier),
              "Access denied: Manager privilege required for this operation");
    EXPECT_EQ(move(cash, "CANCELLED", manager), "no error");
    EXPECT_EQ(text("SELECT reason || ' ' || amount_cents FROM cash_drawer_movements WHERE "
                   "movement_type = 'CASH_RETURN'"),
              "رد فلوس طلب #ORD-1001 (CANCELLED) 10000");
    // Two separate columns: status becomes REFUNDED, while payment_status stays PAID as a record
    // that the money was once received.
    EXPECT_EQ(field(cash, "status || ' ' || payment_status"), "REFUNDED PAID");

    const std::int64_t late = guest_order();
    EXPECT_EQ(pay(late, "PAID", cashier), "no error");
    // Closed after the payment, so the cash belongs to a shift that can no longer pay it out. Even
    // the owner is refused.
    db::run(*conn, "UPDATE shifts SET status = 'CLOSED' WHERE id = ?1", shift);
    EXPECT_EQ(move(late, "CANCELLED", owner),
              "الطلب ده اتدفع كاش على وردية اتقفلت. رجّع الفلوس كمرتجع بعد ما تكمّله، أو كلّم "
              "المالك.");
    // The refused cancel must leave the order as it was, open and paid.
    EXPECT_EQ(field(late, "order_status || ' ' || status"), "PENDING PAID");
    // Still the 10000 of the first order; the refused cancel added no movement.
    EXPECT_EQ(drawer("CASH_RETURN"), 10000);

    const std::int64_t unpaid = guest_order();
    EXPECT_EQ(move(unpaid, "CANCELLED", cashier), "no error") << "nothing to give back";
    // No money was returned, so status stays PENDING instead of becoming REFUNDED. The cancel also
    // works although the shift is closed.
    EXPECT_EQ(field(unpaid, "status"), "PENDING");
}

TEST_F(OrderStatusChanges, ACancelGivesBackCashOnlyWhenTheDrawerHoldsIt) {
    struct Case {
        const char* what;
        const char* method;
        bool drawer_emptied;
        std::string error;
        // The change in CASH_RETURN caused by this one cancel, not the running total.
        std::int64_t handed_back;
        std::string state;  // order_status, status
    };
    // The cases share one drawer, so their order matters. The first starts from 50000, takes 10000
    // and returns it. The second takes another 10000, then a drop removes all 60000, so the refund
    // finds 0. The third is paid by card and leaves the drawer at 0, which shows that a card
    // refund does not need cash.
    const std::vector<Case> cases = {
        {"covered", "CASH", false, "no error", 10000, "CANCELLED REFUNDED"},
        {"emptied by a drop", "CASH", true,
         "Insufficient cash in drawer: available 0 cents, requested 10000 cents", 0,
         "PENDING PAID"},
        {"card only", "CREDIT_CARD", true, "no error", 0, "CANCELLED REFUNDED"},
    };
    for (const auto& c : cases) {
        const std::int64_t order = guest_order(c.method);
        ASSERT_EQ(pay(order, "PAID", cashier), "no error") << c.what;
        if (c.drawer_emptied) {
            const auto left = shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
            // In the card case the drawer is already empty from the case before, so there is
            // nothing to drop.
            if (left > 0)
                test_support::insert_movement(*conn, shift, owner.user_id, "CASH_DROP", left);
        }
        // Both baselines are taken after the payment and the drop, so the differences below belong
        // to the cancel alone.
        const auto returned = drawer("CASH_RETURN");
        const auto audits = count("audit_logs");
        EXPECT_EQ(move(order, "CANCELLED", manager), c.error) << c.what;
        EXPECT_EQ(drawer("CASH_RETURN") - returned, c.handed_back) << c.what;
        EXPECT_EQ(field(order, "order_status || ' ' || status"), c.state) << c.what;
        // A refused cancel must not leave an audit entry behind either.
        if (c.error != "no error") {
            EXPECT_EQ(count("audit_logs"), audits) << c.what;
        }
    }
}

TEST_F(OrderStatusChanges, BothMovesNeedTheInboxScreen) {
    const std::string kRefused =
        "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← "
        "الصلاحيات».";
    // The same cashier with only the POS screen, so the refusals below come from the missing
    // screen and not from the role.
    const auto no_inbox = caller_with_screens(cashier.user_id, {"POS"});
    const std::int64_t id = guest_order();
    EXPECT_EQ(move(id, "ACCEPTED", no_inbox), kRefused);
    EXPECT_EQ(pay(id, "PAID", no_inbox), kRefused);
    // Neither refused call may have changed its column.
    EXPECT_EQ(field(id, "order_status || ' ' || payment_status"), "PENDING PENDING");
}

TEST_F(OrderStatusChanges, PaymentMovesFollowTheirTable) {
    // The permitted payment moves. PAID and FAILED lead nowhere, and PENDING cannot jump straight
    // to VERIFIED.
    const std::set<std::pair<std::string, std::string>> allowed{
        {"PENDING", "SUBMITTED"},
        {"PENDING", "VERIFICATION_REQUIRED"},
        {"PENDING", "PAID"},
        {"PENDING", "FAILED"},
        {"SUBMITTED", "VERIFICATION_REQUIRED"},
        {"SUBMITTED", "VERIFIED"},
        {"SUBMITTED", "PAID"},
        {"SUBMITTED", "FAILED"},
        {"VERIFICATION_REQUIRED", "VERIFIED"},
        {"VERIFICATION_REQUIRED", "PAID"},
        {"VERIFICATION_REQUIRED", "FAILED"},
        {"VERIFIED", "PAID"},
        {"VERIFIED", "FAILED"}};
    const auto& all = orders::detail::Texts<orders::PaymentStatus>::v;
    for (const auto from : all) {
        for (const auto to : all) {
            // Paid by card, so that cash in the drawer plays no part in the result.
            const std::int64_t id = guest_order("CREDIT_CARD");
            db::run(*conn, "UPDATE orders SET payment_status = ?1 WHERE id = ?2", from, id);
            const std::string what = std::string(from) + " to " + std::string(to);
            // The owner makes the change because some moves are closed to a cashier; that way a
            // refusal can only come from the table above.
            const std::string got = pay(id, std::string(to), owner);
            if (allowed.contains({std::string(from), std::string(to)})) {
                EXPECT_EQ(got, "no error") << what;
                EXPECT_EQ(field(id, "payment_status"), to) << what;
            } else {
                EXPECT_EQ(got, "Invalid payment status transition from '" + std::string(from) +
                                   "' to '" + std::string(to) + "'")
                    << what;
            }
        }
    }
}

TEST_F(OrderStatusChanges, PayingRecordsTheTenderTheCashAndTheShift) {
    const std::int64_t id = guest_order("BANK_TRANSFER");
    EXPECT_EQ(field(id, "payment_status"), "VERIFICATION_REQUIRED");
    EXPECT_EQ(pay(id, "PAID", cashier), "Access denied: Only owners can verify transfers")
        << "a transfer waiting for verification";

    const std::int64_t cash = guest_order();
    // Both refusals leave the order unpaid, so the same order can be paid two lines later with its
    // own method, CASH.
    EXPECT_EQ(pay(cash, "PAID", cashier, "BALANCE"), "الدفع بالرصيد من شاشة البيع بس.");
    EXPECT_EQ(pay(cash, "PAID", cashier, "CHEQUE"), "Invalid payment method: CHEQUE");
    EXPECT_EQ(pay(cash, "PAID", cashier), "no error");
    EXPECT_EQ(field(cash, "payment_status || ' ' || status || ' ' || shift_id"),
              "PAID PAID " + std::to_string(shift));
    // This is the second order of the test, hence ORD-1002; the bank transfer before it has not
    // been paid and left no movement.
    EXPECT_EQ(text("SELECT reason || ' ' || amount_cents FROM cash_drawer_movements"),
              "Sale #ORD-1002 Payment 10000");
    EXPECT_EQ(audits().back().details,
              R"({"callerId":)" + std::to_string(cashier.user_id) +
                  R"(,"from":"PENDING","paymentMethod":"CASH","role":"CASHIER","to":"PAID"})");
    EXPECT_EQ(pay(cash, "PAID", cashier),
              "Invalid payment status transition from 'PAID' to 'PAID'");

    db::run(*conn, "UPDATE shifts SET status = 'CLOSED' WHERE id = ?1", shift);
    const std::int64_t no_shift = guest_order();
    // Cash has to go into an open drawer, so without a shift it is refused. The same order then
    // goes through by card, which needs no shift.
    EXPECT_EQ(pay(no_shift, "PAID", cashier), "Active shift required for operation");
    EXPECT_EQ(pay(no_shift, "PAID", cashier, "CREDIT_CARD"), "no error");
    // shift_id is NULL here and would turn the whole joined text into NULL, so COALESCE gives it a
    // word.
    EXPECT_EQ(field(no_shift, "payment_method || ' ' || COALESCE(shift_id, 'none')"),
              "CREDIT_CARD none");

    const std::int64_t submitted = guest_order("BANK_TRANSFER");
    db::run(*conn, "UPDATE orders SET payment_status = 'SUBMITTED' WHERE id = ?1", submitted);
    // Once a transfer is submitted, its method is fixed even for the owner. The reason is put in
    // the place of the starting status, which explains the shape of the message.
    EXPECT_EQ(pay(submitted, "PAID", owner, "CASH"),
              "Invalid payment status transition from 'Cannot change payment method from status "
              "SUBMITTED' to 'PAID'");
    EXPECT_EQ(pay(submitted, "VERIFIED", cashier),
              "Access denied: Only owners can verify transfers");
    // The setting is stored as the text 'true'. The call just refused is then repeated unchanged
    // and succeeds, so the setting alone makes the difference.
    db::run(*conn,
            "INSERT INTO store_settings (key, value) VALUES "
            "('cashier_can_verify_transfers', 'true')");
    EXPECT_EQ(pay(submitted, "VERIFIED", cashier), "no error");

    const std::int64_t cancelled = guest_order();
    EXPECT_EQ(move(cancelled, "CANCELLED", cashier), "no error");
    // The payment is refused because of the order's status, not its payment status: a cancelled
    // order cannot be paid, not even by the owner.
    EXPECT_EQ(pay(cancelled, "PAID", owner),
              "Invalid order status transition from 'CANCELLED' to 'PAID'");

    const std::int64_t nothing = guest_order("CREDIT_CARD");
    // The total is set to 0 directly, to reach an order that has nothing to pay.
    db::run(*conn, "UPDATE orders SET subtotal_cents = 0, total_cents = 0 WHERE id = ?1", nothing);
    EXPECT_EQ(pay(nothing, "PAID", owner), "إجمالي الطلب صفر، ومينفعش يتسجّل مدفوع.");
    // The two successful payments are the cash order and the one paid by card without a shift.
    // Moving the transfer to VERIFIED records no payment, and neither do the refusals.
    EXPECT_EQ(count("payments"), 2);
}

// A table's or the platform's order is paid the way the person taking the money says, as at
// the counter: only its cash reaches the drawer and the close's expected cash, and a wrong
// word is corrected afterwards by the payment change, reached from the recent sales.
TEST_F(OrderStatusChanges, AnOrderPaidByCardInTheInboxLeavesTheDrawerAndCanBeCorrected) {
    const std::int64_t by_card = guest_order();  // placed as CASH from the table's page
    const std::int64_t split = guest_order();
    const std::int64_t platform =
        orders::create_order(*conn, delivery(), std::nullopt, orders::InboundOrderContext{"P-7"})
            .id;
    struct Refused {
        const char* what;
        std::vector<checkout::PaymentInputDto> tenders;
        std::string to, error;
    };
    // All of these are tried on the same order, split, which must stay PENDING so that it can be
    // paid properly afterwards. The first falls short by 1000 cents; the last has the right sum,
    // but its wallet part is a transfer that a cashier may not confirm.
    const std::vector<Refused> refused = {
        {"short of the total",
         {{"CREDIT_CARD", 9000}},
         "PAID",
         "Payment amount mismatch: expected 10000 cents, received 9000 cents"},
        {"the balance",
         {{"BALANCE", 10000}},
         "PAID",
         "الدفع بالرصيد بيتعمل وقت البيع بس، مش بعده."},
        {"the website's", {{"ONLINE_PAID", 10000}}, "PAID", "طريقة الدفع دي مش متاحة."},
        {"none", {}, "PAID", "اختار طريقة دفع واحدة على الأقل."},
        {"tenders without payment",
         {{"CREDIT_CARD", 10000}},
         "FAILED",
         "Invalid payment status transition from 'PENDING' to 'FAILED'"},
        {"a transfer by a cashier",
         {{"CASH", 6000}, {"WALLET", 4000}},
         "PAID",
         "Access denied: Only owners can verify transfers"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(pay_with(split, cashier, c.tenders, c.to), c.error) << c.what;
        EXPECT_EQ(field(split, "payment_status"), "PENDING") << c.what;
    }
    EXPECT_EQ(count("payments"), 0);

    EXPECT_EQ(pay_with(by_card, cashier, {{"CREDIT_CARD", 10000}}), "no error");
    // The very tenders refused to the cashier above, now accepted from the owner.
    EXPECT_EQ(pay_with(split, owner, {{"CASH", 6000}, {"WALLET", 4000}}), "no error");
    EXPECT_EQ(pay_with(platform, cashier, {{"CREDIT_CARD", 10000}}), "no error");
    // The method changes from the CASH it was placed with to CREDIT_CARD, and the order is tied to
    // the open shift even though no cash came in.
    EXPECT_EQ(field(by_card, "payment_method || ' ' || status || ' ' || shift_id"),
              "CREDIT_CARD PAID " + std::to_string(shift));
    EXPECT_EQ(field(split, "payment_method"), "CASH") << "the larger tender names the order";
    // group_concat joins all the movements into one text, so an extra row from either card payment
    // would show up here.
    EXPECT_EQ(text("SELECT group_concat(reason || ' ' || amount_cents, ', ') FROM "
                   "cash_drawer_movements"),
              "Sale #ORD-1002 Payment 6000")
        << "only the cash reaches the drawer";
    // The last payment was the platform order's. The tenders are listed beside the main method,
    // and the keys are compared in alphabetical order.
    EXPECT_EQ(
        audits().back().details,
        R"({"callerId":)" + std::to_string(cashier.user_id) +
            R"(,"from":"PENDING","paymentMethod":"CREDIT_CARD","payments":)"
            R"([{"amount_cents":10000,"method":"CREDIT_CARD"}],"role":"CASHIER","to":"PAID"})");
    // delivery() places the order as CASH, so CREDIT_CARD here shows that the platform is told how
    // the order was actually paid.
    EXPECT_EQ(text("SELECT json_extract(payload_json, '$.payment_method') FROM cloud_sync_outbox "
                   "WHERE action = 'PAYMENT_STATUS_UPDATED'"),
              "CREDIT_CARD");
    EXPECT_EQ(pay_with(by_card, cashier, {{"CASH", 10000}}),
              "Invalid payment status transition from 'PAID' to 'PAID'");

    // Both served; the card order was in fact paid in cash, the platform's by card as said:
    // each completed order is listed and its payment changed as a counter sale's.
    for (const auto id : {by_card, split, platform}) {
        EXPECT_EQ(move(id, "ACCEPTED", cashier), "no error");
        EXPECT_EQ(move(id, "COMPLETED", cashier), "no error");
    }
    std::set<std::int64_t> listed;
    for (const auto& sale : checkout::list_recent_sales(*conn, 50)) {
        listed.insert(sale.id);
        // The orders were placed by a guest or the platform, so no cashier is named, although a
        // cashier accepted and completed them.
        EXPECT_FALSE(sale.cashier_name.has_value()) << sale.order_number;
    }
    EXPECT_EQ(listed, (std::set<std::int64_t>{by_card, split, platform}));
    EXPECT_EQ(error_text([&] {
                  // Replaces the card tender with cash, which moves 10000 cents into the drawer's
                  // expected amount at the close below.
                  helpers::change_order_payment(*conn, {by_card, {{"CASH", 10000}}}, cashier);
              }),
              "no error");
    EXPECT_EQ(
        error_text([&] {
            helpers::change_order_payment(*conn, {platform, {{"CREDIT_CARD", 10000}}}, cashier);
        }),
        "no error")
        << "a platform order paid at the till is the till's to correct";

    // The counted cash of 66000 is exactly what the drawer should hold, so the variance comes out
    // as 0.
    const auto closed = shifts::close_shift(*conn, shift, 66000, std::nullopt, {}, cashier);
    // The opening cash, the corrected order's 10000 and the cash part of the split order, 6000.
    EXPECT_EQ(closed.expected_cash_cents, 50000 + 10000 + 6000);
    EXPECT_EQ(closed.cash_sales_cents, 16000);
    // Only the platform order is still a card sale. With 16000 in cash and 4000 by wallet the
    // close adds up to 30000, three orders of 10000 each.
    EXPECT_EQ(closed.card_sales_cents, 10000);
    EXPECT_EQ(closed.wallet_sales_cents, 4000);
    EXPECT_EQ(closed.variance_cents, 0);
}

}  // namespace
