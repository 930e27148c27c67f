/*
 * Checks which orders may be returned, what the return details report, how an order's discount is
 * shared among its lines, and how a typed order number finds its sale. Tests make real sales and
 * returns through the fixture's sell and give_back, then often overwrite stored columns with SQL
 * to reach states those helpers would not produce. The details are then read by order id or by
 * number, and both routes must give the same result and apply the same rules. Setup order matters,
 * since order numbers run on from sale to sale.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/returns/details.hpp"
#include "application/returns/eligibility.hpp"
#include "returns_fixture.hpp"
#include "support/shift_rows.hpp"

namespace returns_test {
namespace {

using test_support::error_text;

class ReturnEligibility : public ReturnsDb {};

TEST_F(ReturnEligibility, OnlyCompletedPaidOrdersMayBeReturnedWhateverEarlierReturnsDid) {
    struct Case {
        const char* order_status;
        const char* payment_status;
        bool earlier_full_return;
        std::string text;  // empty: eligible
    };
    // CANCELLED comes with a payment status that is accepted elsewhere, so the order status alone
    // must refuse it. READY with VERIFIED breaks both rules, and its message shows that the order
    // status is checked first.
    const std::vector<Case> cases = {
        {"COMPLETED", "PAID", false, ""},
        {"COMPLETED", "PARTIALLY_REFUNDED", false, ""},
        {"COMPLETED", "REFUNDED", true, ""},
        {"CANCELLED", "REFUNDED", false,
         "Database error: Cannot refund order with operational status 'CANCELLED'. Only "
         "COMPLETED orders are eligible for return"},
        {"READY", "VERIFIED", false,
         "Database error: Cannot refund order with operational status 'READY'. Only COMPLETED "
         "orders are eligible for return"},
        {"COMPLETED", "VERIFIED", false,
         "Database error: Cannot refund an unpaid or unverified order with payment status "
         "'VERIFIED'"},
        {"COMPLETED", "PENDING", false,
         "Database error: Cannot refund an unpaid or unverified order with payment status "
         "'PENDING'"},
        {"COMPLETED", "FAILED", false,
         "Database error: Cannot refund an unpaid or unverified order with payment status "
         "'FAILED'"},
    };
    for (const auto& c : cases) {
        // A new sale for each case, because the statuses and returned quantities of the previous
        // one have been changed.
        const auto order = sell({{.product_id = latte, .quantity = 2}}, {{"CREDIT_CARD", 8000}});
        if (c.earlier_full_return) give_back(order, {item(lines(order)[0], 2)}, "CREDIT_CARD");
        // Runs after the return, so the statuses under test replace whatever the sale and the
        // return stored.
        db::run(*conn, "UPDATE orders SET order_status = ?1, payment_status = ?2 WHERE id = ?3",
                c.order_status, c.payment_status, order);
        const std::string text =
            error_text([&] { returns::get_order_return_details(*conn, order); });
        // error_text yields "no error" when nothing is thrown, which is what an empty expectation
        // stands for.
        EXPECT_EQ(text, c.text.empty() ? "no error" : c.text)
            << c.order_status << " " << c.payment_status;
        if (c.text.empty()) {
            const auto details = returns::get_order_return_details(*conn, order);
            // A fully returned order is still eligible: its details open with 0 of 2 left instead
            // of an error.
            EXPECT_EQ(details.items.at(0).remaining_returnable_quantity,
                      c.earlier_full_return ? 0u : 2u);
        }
    }
    EXPECT_EQ(error_text([&] { returns::get_order_return_details(*conn, 999); }),
              "Order with ID 999 was not found");
}

TEST_F(ReturnEligibility, DetailsShowNetUnitPricesAndWhatIsLeftAfterTwoPartialReturns) {
    // 3 croissants (7500) and a latte (4000) with 1150 off: the lines carry their shares.
    const auto order =
        sell({croissants(3), {.product_id = latte, .quantity = 1}}, {{"CASH", 10350}}, {}, 1150);
    const auto ids = lines(order);
    // Two separate returns of one piece each, so the details have to add up quantities across
    // returns: 2 returned, 1 left of 3.
    give_back(order, {item(ids[0], 1)});
    give_back(order, {item(ids[0], 1)});

    const nlohmann::ordered_json j = returns::get_order_return_details(*conn, order);
    const auto share =
        value("SELECT discount_cents FROM order_items WHERE id = " + std::to_string(ids[0]));
    EXPECT_EQ(share, 750);  // 1150 spread 7500 : 4000
    // Net unit prices: (7500 - 750) / 3 = 2250 for the croissant and 4000 - 400 = 3600 for the
    // latte. Parsing and dumping the expected text removes formatting differences, while
    // ordered_json keeps the key order, so a reordered field fails too.
    EXPECT_EQ(j.dump(),
              nlohmann::ordered_json::parse(
                  R"({"orderId":)" + std::to_string(order) + R"(,"orderNumber":"ORD-1001",)" +
                  R"("shiftId":)" + std::to_string(shift) + R"(,"status":"PARTIALLY_REFUNDED",)" +
                  R"("items":[{"orderItemId":)" + std::to_string(ids[0]) + R"(,"productId":)" +
                  std::to_string(croissant) +
                  R"(,"productName":"كرواسون","unitPriceCents":2250,"originalQuantity":3,)"
                  R"("alreadyReturnedQuantity":2,"remainingReturnableQuantity":1},)"
                  R"({"orderItemId":)" +
                  std::to_string(ids[1]) + R"(,"productId":)" + std::to_string(latte) +
                  R"(,"productName":"لاتيه","unitPriceCents":3600,"originalQuantity":1,)"
                  R"("alreadyReturnedQuantity":0,"remainingReturnableQuantity":1}]})")
                  .dump());
}

TEST_F(ReturnEligibility, DiscountSharesAreTheStoredOnesUnlessALineLacksOne) {
    // stored and shares hold one entry for each line, in the order of ids; an empty stored entry
    // is written as NULL.
    struct Case {
        const char* what;
        std::vector<std::optional<std::int64_t>> stored;
        std::int64_t order_discount;
        std::vector<std::int64_t> shares;
    };
    // Lines of 3000 and 1000.
    const std::vector<Case> cases = {
        {"all stored", {301, 99}, 1000, {301, 99}},
        {"one missing: the order's discount spread", {301, std::nullopt}, 1000, {750, 250}},
        {"all missing, no discount", {std::nullopt, std::nullopt}, 0, {0, 0}},
        {"a cent left over goes to the largest remainder", {std::nullopt, 5}, 3, {2, 1}},
    };
    const auto order = sell({croissants(1), croissants(1)}, {{"CASH", 5000}});
    const auto ids = lines(order);
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            db::run(*conn, "UPDATE order_items SET discount_cents = ?1 WHERE id = ?2", c.stored[i],
                    ids[i]);
        }
        // The line totals come from the caller, not from the sale: these croissants sold for 2500
        // each, yet the spread follows 3000 and 1000.
        const std::vector<std::pair<std::int64_t, std::int64_t>> in = {{ids[0], 3000},
                                                                       {ids[1], 1000}};
        EXPECT_EQ(returns::line_discount_share(*conn, in, c.order_discount), c.shares) << c.what;
    }
    const std::vector<std::pair<std::int64_t, std::int64_t>> in = {{ids[0], 3000}};
    // With no stored share left, the discount must be spread, and 3001 cents cannot fit on a line
    // of 3000, so the call is refused.
    db::run(*conn, "UPDATE order_items SET discount_cents = NULL");
    EXPECT_EQ(error_text([&] { returns::line_discount_share(*conn, in, 3001); }),
              "Price mismatch detected: authoritative total 3000 cents, received 3001 cents");
    // Total minus discount stops at the ends of the 64-bit range. INT64_MIN + 1 - 5 would fall
    // below the minimum, and INT64_MAX + 5 would pass the maximum; plain signed arithmetic would
    // be undefined there.
    EXPECT_EQ(returns::net_line_total(INT64_MIN + 1, 5), INT64_MIN);
    EXPECT_EQ(returns::net_line_total(INT64_MAX, -5), INT64_MAX);
}

TEST_F(ReturnEligibility, ALineReturnedBeyondItsQuantityShowsNothingLeftNotAWrappedCount) {
    const auto order = sell({croissants(2)}, {{"CASH", 5000}});
    const auto ids = lines(order);
    give_back(order, {item(ids[0], 1)});
    // Touches every return row, which is just the one made above.
    db::run(*conn, "UPDATE return_items SET quantity = 7");  // damaged data
    const auto details = returns::get_order_return_details(*conn, order);
    EXPECT_EQ(details.items.at(0).already_returned_quantity, 7u);
    // 2 - 7 in unsigned arithmetic would wrap to a huge count, so the subtraction has to stop at
    // 0.
    EXPECT_EQ(details.items.at(0).remaining_returnable_quantity, 0u);
}

TEST_F(ReturnEligibility, AReceiptsOrderNumberFindsItsSaleAndItsPerShiftNumberFindsNone) {
    // ORD-1001 and ORD-1002 on the first shift; the second shift's first sale is ORD-1003, its
    // receipt's large number 1. ORD-1002 stands in for a number issued before the padding.
    const auto first = sell({croissants(1)}, {{"CASH", 2500}});
    const auto older = sell({croissants(1)}, {{"CASH", 2500}});
    db::run(*conn, "UPDATE orders SET order_number = 'ORD-7' WHERE id = ?1", older);
    // Closes the first shift before the second opens, so that the next sale lands on the new one.
    db::run(*conn, "UPDATE shifts SET status = 'CLOSED', closed_at = datetime('now')");
    const auto second_shift = test_support::insert_shift(*conn, {.cashier_id = cashier.user_id});
    const auto held = sell({croissants(2)}, {{"CASH", 5000}});
    ASSERT_EQ(text("SELECT order_number FROM orders WHERE id = " + std::to_string(held)),
              "ORD-1003");
    // Makes sure the premise holds: 1 really is this sale's number within its shift, so the
    // refusal of a typed "1" below means something.
    ASSERT_EQ(value("SELECT shift_seq FROM orders WHERE id = " + std::to_string(held)), 1);

    struct Case {
        std::string typed;
        std::optional<std::int64_t> order;  // none: refused with the text below
        std::string refusal{};
    };
    // Outer blanks, the case of the prefix, a missing prefix and leading zeros do not matter. What
    // remains must be digits alone after at most one prefix, so a sign, a decimal point, an inner
    // space or a doubled prefix finds nothing. The 20-digit entry exceeds a 64-bit integer and
    // must be refused as not found, not fail in conversion. Refusals quote the input with its
    // outer blanks removed, hence '' for two spaces.
    const std::vector<Case> cases = {
        {"ORD-1003", held},
        {"1003", held},
        {"  ord-1003\t", held},
        {"ORD-01003", held},
        {"1001", first},
        {"7", older},
        {"ORD-7", older},
        {"1", std::nullopt, "Order number '1' was not found"},
        {"ORD-1", std::nullopt, "Order number 'ORD-1' was not found"},
        {"ORD-9999", std::nullopt, "Order number 'ORD-9999' was not found"},
        {"  ", std::nullopt, "Order number '' was not found"},
        {"ORD-", std::nullopt, "Order number 'ORD-' was not found"},
        {"10 03", std::nullopt, "Order number '10 03' was not found"},
        {"-1003", std::nullopt, "Order number '-1003' was not found"},
        {"1003.0", std::nullopt, "Order number '1003.0' was not found"},
        {"ORD-ORD-1003", std::nullopt, "Order number 'ORD-ORD-1003' was not found"},
        {"99999999999999999999", std::nullopt, "Order number '99999999999999999999' was not found"},
    };
    for (const auto& c : cases) {
        if (c.order) {
            const auto details = returns::get_order_return_details_by_number(*conn, c.typed);
            EXPECT_EQ(details.order_id, *c.order) << c.typed;
            // Comparing the whole JSON with the lookup by id catches a difference in any field,
            // not just in the order found.
            EXPECT_EQ(
                nlohmann::ordered_json(details).dump(),
                nlohmann::ordered_json(returns::get_order_return_details(*conn, *c.order)).dump())
                << c.typed;
        } else {
            EXPECT_EQ(
                error_text([&] { returns::get_order_return_details_by_number(*conn, c.typed); }),
                c.refusal);
        }
    }
    // The details carry the shift that made the sale, not the first shift.
    EXPECT_EQ(returns::get_order_return_details_by_number(*conn, "ORD-1003").shift_id,
              second_shift);

    // Found by its number, an order is still held to the rules of a return.
    db::run(*conn, "UPDATE orders SET order_status = 'CANCELLED' WHERE id = ?1", first);
    EXPECT_EQ(error_text([&] { returns::get_order_return_details_by_number(*conn, "1001"); }),
              "Database error: Cannot refund order with operational status 'CANCELLED'. Only "
              "COMPLETED orders are eligible for return");
}

}  // namespace
}  // namespace returns_test
