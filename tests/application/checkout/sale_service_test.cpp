/*
 * Runs whole sales through checkout and checks both the answer and the rows they leave: order,
 * lines, tenders, drawer, stock, stamps, balance and audit. Accepted sales must store all of these
 * in agreement, refused ones must leave nothing, and a repeated request must answer the stored
 * sale without writing a second. sell wraps complete_sale with the fixture's connection and
 * cashier, and rows_written gives one number to compare before and after. Amounts are in cents and
 * follow from the fixture's prices: 5000 for a large latte, 2500 for a croissant.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/checkout/sale_reads.hpp"
#include "application/checkout/sale_service.hpp"
#include "sale_fixture.hpp"
#include "support/at_once.hpp"
#include "support/lone_statements.hpp"

namespace sale_test {
namespace {

using test_support::error_kind;
using test_support::error_text;

// Comparing two answers as JSON text covers each serialised field at once, including ones added
// later.
std::string json_of(const checkout::CheckoutResultDto& sale) {
    const nlohmann::ordered_json j = sale;
    return j.dump();
}

class SaleService : public SaleDb {
protected:
    // A null user means the fixture's cashier; tests pass the owner's address to sell as the
    // owner.
    checkout::CheckoutResultDto sell(const CheckoutRequestDto& r, const SaleExtrasDto& extras = {},
                                     const auth::SessionUser* user = nullptr) {
        return checkout::complete_sale(*conn, user ? *user : cashier, extras, r);
    }

    // Everything a sale writes, to show that a refused or repeated one wrote nothing.
    std::int64_t rows_written() {
        // This counts rows, so a changed value in an existing row, such as the order-number
        // sequence, does not show and needs a check of its own. From the audit log it takes the
        // discount entries alone.
        return count("orders") + count("order_items") + count("order_item_modifiers") +
               count("payments") + count("cash_drawer_movements") +
               count("raw_material_movements") + count("loyalty_ledger") +
               count("customer_balance_ledger") + count("order_promotions") +
               count("SELECT COUNT(*) FROM audit_logs WHERE action = 'DISCOUNT_APPLIED'");
    }
};

TEST_F(SaleService, MainPathsStoreTheSaleWithItsTendersDrawerBalanceAndStamps) {
    // The defaults describe one large latte sold by the cashier for 5000 without extras, so a case
    // names just what differs from that.
    struct Case {
        const char* what = "";
        std::vector<PaymentInputDto> tenders{};
        SaleExtrasDto extras{};
        std::optional<std::int64_t> discount{};
        bool as_owner = false;
        std::int64_t total = 5000;
        std::int64_t pay_in = 0;        // cash into the drawer
        std::int64_t from_balance = 0;  // charged to the prepaid balance
        // Compared only in cases that have a customer, since a sale without one touches no stamps.
        std::int64_t stamps_after = 0;
        std::int64_t discount_audits = 0;
        std::vector<CartItemInputDto> items{};  // a large latte when empty
        const char* line_discounts = "";        // each line's stored share, when given
    };
    // Each case starts with 5 stamps and a balance of 10000. Paying by balance earns one stamp, 5
    // + 1 = 6; the reward spends the five and earns none, which leaves 0. The coupon takes 10 % of
    // 5000, so 4500 is due, and " save10 " has to match SAVE10 despite blanks and case. The
    // cashier may give 750 on 5000, which is 15 %; the owner's 4000 goes beyond that. In the last
    // case 10000 less 1000 and 600 leaves 8400.
    const std::vector<Case> cases = {
        {.what = "cash", .tenders = {{"CASH", 5000}}, .pay_in = 5000},
        {.what = "card", .tenders = {{"CREDIT_CARD", 5000}}},
        {.what = "split cash and card",
         .tenders = {{"CASH", 3000}, {"CREDIT_CARD", 2000}},
         .pay_in = 3000},
        {.what = "two cash tenders", .tenders = {{"CASH", 3000}, {"CASH", 2000}}, .pay_in = 5000},
        {.what = "balance, with the stamp it earns",
         .tenders = {{"BALANCE", 1000}, {"BALANCE", 4000}},
         .extras = {.customer_id = customer},
         .from_balance = 5000,
         .stamps_after = 6},
        {.what = "stamps reward: the free unit earns no stamp",
         .extras = {.customer_id = customer, .redeem_reward = true},
         .total = 0,
         .stamps_after = 0,
         .discount_audits = 1},
        {.what = "coupon",
         .tenders = {{"CASH", 4500}},
         .extras = {.coupon_code = " save10 "},
         .total = 4500,
         .pay_in = 4500,
         .discount_audits = 1},
        {.what = "manual discount at the cashier cap",
         .tenders = {{"CASH", 4250}},
         .discount = 750,
         .total = 4250,
         .pay_in = 4250,
         .discount_audits = 1},
        {.what = "owner above the cap",
         .tenders = {{"WALLET", 1000}},
         .discount = 4000,
         .as_owner = true,
         .total = 1000,
         .discount_audits = 1},
        // The croissants' 1000 off leaves them 4000 beside the latte's 5000: the manual 600
        // goes 333.3 to 266.7, the cent left over to the larger remainder.
        {.what = "a promotion on one line and a manual discount on the sale",
         .tenders = {{"CASH", 8400}},
         .discount = 600,
         .total = 8400,
         .pay_in = 8400,
         .discount_audits = 1,
         .items = {large_latte(), croissants(2)},
         .line_discounts = "333,1267"},
    };
    // The coupon waits for its code and the offer touches croissants alone, so the latte cases
    // keep their full price although both promotions exist throughout.
    add_percent_off(10, "SAVE10");
    croissants_on_offer();
    // The reward is due at 5 stamps, exactly what each case is given.
    enable_stamps(5);
    for (const auto& c : cases) {
        // The two ledgers are emptied and refilled for each case, so stamps can be compared as
        // plain totals. Orders, drawer movements and audit entries pile up over the loop, which is
        // why the counts taken below are subtracted later.
        conn->exec("DELETE FROM loyalty_ledger; DELETE FROM customer_balance_ledger;");
        give_stamps(5);
        give_balance(10000);
        const std::int64_t before_orders = count("orders");
        const std::int64_t before_pay_in =
            value("SELECT COALESCE(SUM(amount_cents), 0) FROM cash_drawer_movements");
        const std::int64_t before_audits =
            count("SELECT COUNT(*) FROM audit_logs WHERE action = 'DISCOUNT_APPLIED'");

        const auto items = c.items.empty() ? std::vector{large_latte()} : c.items;
        const auto sale = sell(request(items, c.tenders, std::nullopt, c.discount), c.extras,
                               c.as_owner ? &owner : nullptr);
        const std::string id = std::to_string(sale.order_id);
        // A line stores its promotion and its share of the manual discount as one sum: 1000 + 267
        // = 1267 for the croissants, 333 for the latte.
        if (*c.line_discounts != '\0') {
            // The inner SELECT sorts the lines first, because group_concat by itself promises no
            // order.
            EXPECT_EQ(text("SELECT group_concat(discount_cents) FROM (SELECT discount_cents FROM "
                           "order_items WHERE order_id = " +
                           id + " ORDER BY id)"),
                      c.line_discounts)
                << c.what;
        }
        EXPECT_EQ(count("orders"), before_orders + 1) << c.what;
        EXPECT_EQ(sale.total_cents, c.total) << c.what;
        // The answer and the stored order are checked separately, so one cannot be right while the
        // other is wrong.
        EXPECT_EQ(value("SELECT total_cents FROM orders WHERE id = " + id), c.total) << c.what;
        EXPECT_EQ(
            value("SELECT COALESCE(SUM(amount_cents), 0) FROM payments WHERE order_id = " + id),
            c.total)
            << c.what;
        // Tenders are stored as they were sent: two cash tenders stay two rows, and the free sale
        // has none.
        EXPECT_EQ(count("SELECT COUNT(*) FROM payments WHERE order_id = " + id),
                  static_cast<std::int64_t>(c.tenders.size()))
            << c.what;
        // Cash alone goes into the drawer, so card, wallet and balance cases expect a difference
        // of 0.
        EXPECT_EQ(value("SELECT COALESCE(SUM(amount_cents), 0) FROM cash_drawer_movements") -
                      before_pay_in,
                  c.pay_in)
            << c.what;
        // A payment from the balance is a negative entry, so the sum is negated to compare it with
        // the amount charged.
        EXPECT_EQ(value("SELECT -COALESCE(SUM(delta_cents), 0) FROM customer_balance_ledger "
                        "WHERE reason = 'PAYMENT' AND order_id = " +
                        id),
                  c.from_balance)
            << c.what;
        if (c.extras.customer_id) {
            EXPECT_EQ(value("SELECT SUM(delta) FROM loyalty_ledger"), c.stamps_after) << c.what;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'DISCOUNT_APPLIED'") -
                      before_audits,
                  c.discount_audits)
            << c.what;
        // The latte's recipe and its large size both took milk.
        EXPECT_EQ(value("SELECT -SUM(quantity_delta_milli) FROM raw_material_movements "
                        "WHERE reference_id = '" +
                        id + "'"),
                  250'000)
            << c.what;
        EXPECT_EQ(sale.shift_id, shift) << c.what;
        // All cases sell in the same shift, the owner's included, so the number within the shift
        // equals the count of orders so far.
        EXPECT_EQ(sale.shift_seq, count("orders")) << c.what;
    }
}

TEST_F(SaleService, TheStoredSaleReadsBackAsItWasAnswered) {
    // The large latte and two croissants come to 10000; less 500 that is 9500, which the tenders
    // 7500 + 2000 meet exactly.
    const auto sale = sell(request({large_latte("  بدون سكر "), croissants(2)},
                                   {{"CASH", 7500}, {"INSTAPAY", 2000}}, std::nullopt, 500),
                           {.customer_id = customer});
    EXPECT_EQ(sale.order_number, "ORD-1001");
    EXPECT_EQ(sale.discount_cents, 500);
    ASSERT_EQ(sale.items.size(), 2u);
    EXPECT_EQ(sale.items[0].unit_price_cents, 5000) << "with the option's delta";
    EXPECT_EQ(sale.items[0].modifiers_summary, "كبير");
    EXPECT_EQ(sale.items[0].note, "بدون سكر");
    EXPECT_EQ(sale.items[1].modifiers_summary, std::nullopt);
    // A retry is answered from the stored rows, so reading them back has to give the very answer
    // the first call gave.
    EXPECT_EQ(json_of(checkout::load_checkout_result(*conn, sale.order_id)), json_of(sale));
    EXPECT_EQ(text("SELECT customer_name || '|' || customer_phone FROM orders"), "منى|01000000000");
    // Both lines are worth 5000, so the 500 splits evenly.
    EXPECT_EQ(text("SELECT group_concat(discount_cents) FROM order_items"), "250,250")
        << "the manual discount spread by line value";
    // The line keeps the product's own price and the option's 1000 sits in order_item_modifiers.
    // Together they make the 5000 in the answer, so anything that reads a line has to add the two.
    EXPECT_EQ(value("SELECT unit_price_cents FROM order_items WHERE product_id = " +
                    std::to_string(latte)),
              4000)
        << "stored without the option";
    EXPECT_EQ(value("SELECT price_delta_cents FROM order_item_modifiers"), 1000);
    EXPECT_EQ(value("SELECT stock FROM products WHERE id = " + std::to_string(croissant)), 8);
    EXPECT_EQ(text("SELECT reason FROM cash_drawer_movements"), "Sale #ORD-1001");
    EXPECT_EQ(logged("INFO", "CheckoutService", "complete_sale"),
              std::vector<std::string>{"Completed sale #ORD-1001 total: 9500 cents"});
}

TEST_F(SaleService, ALineWhoseProductWasDeletedIsStillListed) {
    const auto sale = sell(request({large_latte(), croissants(1)}, {{"CASH", 7500}}));
    // With foreign keys on, the order line could block the DELETE. Turning them off leaves a line
    // whose product is gone.
    conn->exec("PRAGMA foreign_keys = OFF;");
    db::run(*conn, "DELETE FROM products WHERE id = ?1", croissant);
    const auto stored = checkout::load_checkout_result(*conn, sale.order_id);
    ASSERT_EQ(stored.items.size(), 2u);
    // The name falls back to the product's id, while the price still comes from the order line, so
    // the sale keeps its amounts.
    EXPECT_EQ(stored.items[1].product_name, "#" + std::to_string(croissant));
    EXPECT_EQ(stored.items[1].line_total_cents, 2500);
}

TEST_F(SaleService, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        CheckoutRequestDto request;
        std::optional<std::int64_t> customer_id{};  // the only extra these refusals need
        std::string text;
    };
    // Takes the request by value, so the expected total is set on a copy and the shared builder
    // needs no further parameter.
    auto with_total = [](CheckoutRequestDto r, std::int64_t expected) {
        r.expected_total_cents = expected;
        return r;
    };
    // The other figures are kept consistent so that the named reason is what stops the sale. For
    // the cap, 5000 - 751 = 4249 is tendered; for the stock, 11 croissants at 2500 make 27500;
    // beside the zero tender the 5000 is paid in full. Payment has to match exactly in both
    // directions, so 10000 for a 5000 sale is refused like 4999 is.
    const std::vector<Case> cases = {
        {"more than four tenders",
         request({large_latte()},
                 {{"CASH", 1000}, {"CASH", 1000}, {"CASH", 1000}, {"CASH", 1000}, {"CASH", 1000}}),
         {},
         "أقصى عدد لطرق الدفع في البيعة 4."},
        {"ONLINE_PAID at the counter",
         request({large_latte()}, {{"ONLINE_PAID", 5000}}),
         {},
         "طريقة الدفع دي مش متاحة."},
        {"an unknown method",
         request({large_latte()}, {{"cash", 5000}}),
         {},
         "Database error: Unsupported payment method: cash"},
        {"a zero tender",
         request({large_latte()}, {{"CASH", 0}, {"CASH", 5000}}),
         {},
         "Financial amount cannot be negative"},
        {"balance without a customer",
         request({large_latte()}, {{"BALANCE", 5000}}),
         {},
         "الدفع بالرصيد محتاج تختار العميل الأول."},
        {"more balance than the customer holds", request({large_latte()}, {{"BALANCE", 5000}}),
         customer, "رصيد العميل 0 بس، مش مكفي. ادفع الباقي بطريقة تانية."},
        {"tenders short of the total",
         request({large_latte()}, {{"CASH", 3000}, {"CASH", 1999}}),
         {},
         "Payment amount mismatch: expected 5000 cents, received 4999 cents"},
        {"cash with change is the screen's business",
         request({large_latte()}, {{"CASH", 10000}}),
         {},
         "Payment amount mismatch: expected 5000 cents, received 10000 cents"},
        {"the screen showed another total",
         with_total(request({large_latte()}, {{"CASH", 5000}}), 4999),
         {},
         "Price mismatch detected: authoritative total 5000 cents, received 4999 cents"},
        {"a cashier above the cap",
         request({large_latte()}, {{"CASH", 4249}}, std::nullopt, 751),
         {},
         "Discount exceeds allowed limit: allowed 750 cents, requested 751 cents"},
        {"an empty cart", request({}, {}), {}, "Cart cannot be empty for checkout"},
        {"a customer that does not exist", request({large_latte()}, {{"CASH", 5000}}), 999,
         "العميل ده مش موجود."},
        {"more croissants than in stock",
         request({croissants(11)}, {{"CASH", 27500}}),
         {},
         "Insufficient stock for 'كرواسون' (ID " + std::to_string(croissant) +
             "): available 10, requested 11"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { sell(c.request, {.customer_id = c.customer_id}); }), c.text)
            << c.what;
        // The cases share one database, so a row left by one refusal would also show in the cases
        // after it.
        EXPECT_EQ(rows_written(), 0) << c.what;
    }
    // The number is counted up inside the sale's transaction, so rolling back leaves no gap in the
    // order numbers.
    EXPECT_EQ(value("SELECT current_value FROM sequences WHERE name = 'order_number'"), 1000)
        << "a refused sale returns its number";
    // One entry for the whole list: a wrong total from the screen is logged under this name, while
    // tenders that do not add up are not.
    EXPECT_EQ(logged("ERROR", "CheckoutService", "price_tamper_rejected"),
              std::vector<std::string>{"Authoritative 5000 vs client 4999"});
}

TEST_F(SaleService, HugeTendersAreAnOverflowNotAWrappedTotal) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // MAX + MAX + 5002 wraps to exactly the 5000 of the cart.
    EXPECT_EQ(
        error_text([&] {
            // The two maxima add up to 2^64 - 2, which wraps to -2, and 5002 more gives 5000. An
            // unchecked sum would therefore match the cart and pass the payment test.
            sell(request({large_latte()}, {{"CASH", kMax}, {"CREDIT_CARD", kMax}, {"CASH", 5002}}));
        }),
        "Arithmetic calculation overflow: Payment total exceeds i64 bounds");
    EXPECT_EQ(rows_written(), 0);
}

TEST_F(SaleService, ADamagedProductRowIsADatabaseErrorNotAMissingProduct) {
    // The byte FF is not valid UTF-8 and is stored as a blob, so the row exists but its name
    // cannot be read as text. Reporting the product as missing would hide the damage.
    db::run(*conn, "UPDATE products SET name = CAST(X'FF' AS BLOB) WHERE id = ?1", latte);
    EXPECT_EQ(error_kind([&] {
                  sell(request({large_latte()}, {{"CASH", 5000}}));
              }),
              core::AppError::Kind::Database);
    // The contrast: an id with no row at all is reported as not found. No tenders are given
    // because the products are looked up before the payment is compared.
    EXPECT_EQ(error_text([&] { sell(request({{.product_id = 999, .quantity = 1}}, {})); }),
              "Product with ID 999 was not found");
}

TEST_F(SaleService, ALostReceiptOrTicketKeepsTheSaleAndIsLogged) {
    // Whatever the print queue does, it cannot read its printers now.
    conn->exec("ALTER TABLE printers RENAME TO printers_gone;");
    // Receipt and kitchen ticket both fail and each logs one error, but the sale is stored and
    // answered: a printing failure must not undo a paid sale.
    const auto sale = sell(request({large_latte()}, {{"CASH", 5000}}));
    EXPECT_EQ(count("orders"), 1);
    EXPECT_EQ(logged("ERROR", "CheckoutService", "auto_receipt_failed").size(), 1u);
    EXPECT_EQ(logged("ERROR", "CheckoutService", "auto_tickets_failed").size(), 1u);
    EXPECT_EQ(sale.order_number, "ORD-1001");
}

TEST_F(SaleService, TheSameRequestTwiceIsOneSale) {
    // One large latte and one croissant make 7500, paid as 6000 + 1500.
    const auto r =
        request({large_latte(" ثلج "), croissants(1)}, {{"CASH", 6000}, {"WALLET", 1500}}, "req-1");
    const auto first = sell(r);
    const std::int64_t rows = rows_written();
    // Moves the mark past the first sale, so the log checks below see the second call alone.
    mark_log();

    // The same sale in another shape: lines and tenders swapped and the note without its blanks.
    // The request hash sorts and trims, so it still matches the stored one.
    auto reordered = r;
    std::swap(reordered.items[0], reordered.items[1]);
    std::swap(reordered.payments[0], reordered.payments[1]);
    // After the swap the latte with its note is at index 1.
    reordered.items[1].note = "ثلج";
    const auto again = sell(reordered);
    EXPECT_EQ(json_of(again), json_of(first));
    // The replay reads the stored sale and adds no order, payment, stock movement or stamp.
    EXPECT_EQ(rows_written(), rows);
    EXPECT_EQ(logged("INFO", "CheckoutService", "idempotent_replay"),
              std::vector<std::string>{"Replaying existing order 1 for client_request_id req-1"});
    EXPECT_TRUE(logged("INFO", "CheckoutService", "complete_sale").empty()) << "nor printed";
}

TEST_F(SaleService, TheSameIdWithOtherContentIsAConflict) {
    // Stores the sale under the id that the cases below reuse.
    sell(request({large_latte()}, {{"CASH", 5000}}, "req-1"));
    const std::int64_t rows = rows_written();
    struct Case {
        const char* what;
        CheckoutRequestDto request;
        SaleExtrasDto extras{};
        const auth::SessionUser* user = nullptr;
    };
    // Each request would be a valid sale under its own id: two large lattes make 10000, and 5000
    // less 100 makes 4900. The refusal therefore comes from the reused id. The user is part of the
    // hash, so the owner sending the cashier's exact request is a conflict too.
    const std::vector<Case> cases = {
        {"another quantity, another total",
         request({{.product_id = latte, .quantity = 2, .modifiers = {{large}}}}, {{"CASH", 10000}},
                 "req-1")},
        {"another tender", request({large_latte()}, {{"WALLET", 5000}}, "req-1")},
        {"a manual discount", request({large_latte()}, {{"CASH", 4900}}, "req-1", 100)},
        {"a customer",
         request({large_latte()}, {{"CASH", 5000}}, "req-1"),
         {.customer_id = customer}},
        {"another user", request({large_latte()}, {{"CASH", 5000}}, "req-1"), {}, &owner},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { sell(c.request, c.extras, c.user); }),
                  "Idempotency key conflict: client_request_id was previously used with different "
                  "request parameters")
            << c.what;
    }
    // A conflict neither changes the first sale nor adds a second.
    EXPECT_EQ(rows_written(), rows);
}

TEST_F(SaleService, AStoredSaleWithoutHashAnswersAnyRequestWithItsId) {
    const auto first = sell(request({large_latte()}, {{"CASH", 5000}}, "old"));
    // Without a stored hash there is nothing to compare the content with, so the id alone decides.
    conn->exec("UPDATE orders SET client_request_hash = NULL;");
    // Three croissants for 7500 have nothing in common with the stored latte but the id, and the
    // stored latte is what comes back.
    const auto again = sell(request({croissants(3)}, {{"CASH", 7500}}, "old"));
    EXPECT_EQ(again.order_id, first.order_id);
    EXPECT_EQ(count("orders"), 1);
}

// Two customers may order the same thing, so equal content without an id must not be taken for a
// repeat.
TEST_F(SaleService, WithoutAnIdEverySaleIsNew) {
    const auto r = request({large_latte()}, {{"CASH", 5000}});
    EXPECT_EQ(sell(r).order_number, "ORD-1001");
    EXPECT_EQ(sell(r).order_number, "ORD-1002");
}

TEST_F(SaleService, ARetryAfterTheShiftClosedAnswersTheStoredSale) {
    const auto r = request({large_latte()}, {{"CASH", 5000}}, "before-close");
    const auto first = sell(r);
    // Closes the shift directly in the table; no other shift is open, so a new sale has nowhere to
    // go.
    db::run(*conn, "UPDATE shifts SET status = 'CLOSED', closed_at = datetime('now') WHERE id = ?1",
            shift);
    // The look-up by request id has to come before the check for an active shift. Otherwise a
    // screen that lost its answer would be told that the sale failed although it is stored.
    EXPECT_EQ(sell(r).order_number, first.order_number);
    // A new id finds no stored sale, so it reaches the shift check and is refused.
    EXPECT_EQ(error_text([&] {
                  sell(request({large_latte()}, {{"CASH", 5000}}, "after-close"));
              }),
              "Active shift required for operation");
}

// Every read of a sale, the checks before its rows, its retry's look-up and the printers read
// for its receipt, runs inside the sale's one write transaction: the file's locks are taken
// once per sale, as its rows written bare take them, whether it is stored, repeated or refused.
TEST_F(SaleService, ASaleTakesTheFileLockOnceWhateverItsOutcome) {
    struct Case {
        const char* what;
        CheckoutRequestDto request;
        bool refused = false;
    };
    // The order matters: the second case is a retry only because the first has stored lock-1. The
    // last tenders 4999 for 5000, so it is refused after the transaction has begun.
    const std::vector<Case> cases = {
        {"a new sale", request({large_latte()}, {{"CASH", 5000}}, "lock-1")},
        {"its retry", request({large_latte()}, {{"CASH", 5000}}, "lock-1")},
        {"a sale without a request id", request({large_latte()}, {{"CASH", 5000}})},
        {"a refused sale", request({large_latte()}, {{"CASH", 4999}}, "lock-2"), true},
    };
    for (const auto& c : cases) {
        // Created anew for each case, so what it has seen belongs to that one sale.
        const test_support::LoneStatements lone(*conn);
        if (c.refused) {
            EXPECT_EQ(error_kind([&] { sell(c.request); }),
                      core::AppError::Kind::PaymentAmountMismatch)
                << c.what;
        } else {
            sell(c.request);
        }
        // BEGIN IMMEDIATE takes SQLite's write lock at the start, so a sale does not begin as a
        // reader and then fail to become a writer after its checks.
        EXPECT_EQ(lone.seen(), std::vector<std::string>{"BEGIN IMMEDIATE"}) << c.what;
    }
    // Of the four calls two store an order: the new sale and the one without an id.
    EXPECT_EQ(count("orders"), 2);
}

TEST_F(SaleService, TwoSubmissionsAtOnceMakeOneSaleAndBothAnswerIt) {
    const auto r = request({large_latte()}, {{"CASH", 5000}}, "twice");
    // Each submission gets its own connection to the same file, as two processes would. The write
    // lock lets one in first; the other waits, finds the stored id and answers with that sale.
    const auto [results, failures] = test_support::twice_at_once(
        db_path(),
        [&](db::Connection& own) { return checkout::complete_sale(own, cashier, {}, r); });
    // An empty text means the call did not fail, so the later submission must not end in a busy or
    // duplicate-key error.
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    EXPECT_EQ(results[0].order_id, results[1].order_id);
    EXPECT_EQ(results[0].order_number, "ORD-1001");
    EXPECT_EQ(count("orders"), 1);
    // One tender and one drawer movement show that the second submission did not add its payment
    // to the shared order.
    EXPECT_EQ(count("payments"), 1);
    EXPECT_EQ(count("cash_drawer_movements"), 1);
}

TEST_F(SaleService, FailedCheckoutsAreCountedPerShift) {
    for (int i = 0; i < 3; ++i) {
        // The call is given the cashier and no shift id, so finding the three under the fixture's
        // shift shows that they were booked on the shift the cashier has open.
        checkout::record_failed_checkout(*conn, cashier, request({}, {}), "Cart cannot be empty");
    }
    EXPECT_EQ(checkout::count_failed_checkouts(*conn, shift), 3);
    // A shift id without any failures gives 0, not an error.
    EXPECT_EQ(checkout::count_failed_checkouts(*conn, shift + 1), 0);
}

}  // namespace
}  // namespace sale_test
