/*
 * Sells through the fixture, returns some of what was sold, and reads the tables afterwards to
 * check money, stock, loyalty, order state, audit and log. Most tests follow one path: sell()
 * gives an order id, lines() its line ids, item() a request for some units, and give_back() runs
 * the real return. The ids and totals expected are literal, so they depend on the order of sales
 * and returns within a test. Several tests damage or age rows with direct SQL between the sale and
 * the return, to reach states a normal sale does not leave.
 */
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/balance/ledger.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "returns_fixture.hpp"
#include "support/file_rows.hpp"

namespace returns_test {
namespace {

using test_support::error_text;

// Adds the readings that the tests compare before and after a return. They query the tables
// directly, so they show what was stored and not what the return reported.
class ReturnProcessing : public ReturnsDb {
protected:
    // Everything a return writes, to show that a refused one wrote nothing.
    std::int64_t rows_written() {
        // Tables that sales also write are narrowed to the kinds a return adds, so the sales a
        // test makes first leave the sum at 0. A new kind of row written by a return has to be
        // added here, or a refused return could leave it behind unnoticed.
        return count("returns") + count("return_items") +
               count("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'RETURN'") +
               count("SELECT COUNT(*) FROM raw_material_movements WHERE movement_type = 'RETURN'") +
               count(
                   "SELECT COUNT(*) FROM cash_drawer_movements "
                   "WHERE movement_type = 'CASH_RETURN'") +
               count("SELECT COUNT(*) FROM customer_balance_ledger WHERE reason = 'REFUND'") +
               count("SELECT COUNT(*) FROM loyalty_ledger WHERE reason = 'ADJUSTED'") +
               count(
                   "SELECT COUNT(*) FROM audit_logs WHERE action IN ('RETURN_PROCESSED', "
                   "'REFUND_LINE_CLAMPED')");
    }
    std::int64_t stock(std::int64_t product) {
        return value("SELECT stock FROM products WHERE id = " + std::to_string(product));
    }
    // Milk is kept in thousandths of a millilitre, so 400 ml reads as 400000.
    std::int64_t milk_left() {
        return value("SELECT current_stock_milli FROM raw_materials WHERE id = " +
                     std::to_string(milk));
    }
};

// The text of every statement `call` runs on the connection, each once.
std::set<std::string> statements_run(db::Connection& conn, const std::function<void()>& call) {
    // The set is keyed on the SQL text with its placeholders, so a statement run again with other
    // bound values counts once.
    std::set<std::string> seen;
    // The callback is a C function pointer and the lambda can capture nothing, so the set travels
    // through the context argument and comes back as `into`.
    sqlite3_trace_v2(
        conn.raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* into, void* statement, void*) {
            // sqlite3_sql can answer null, and building a std::string from null is undefined, so
            // such a statement is passed over.
            if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) {
                static_cast<std::set<std::string>*>(into)->insert(sql);
            }
            return 0;
        },
        &seen);
    call();
    // An empty mask with a null callback ends the tracing. It has to happen before `seen` goes out
    // of scope, since the connection holds a pointer to it.
    sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
    return seen;
}

// The steps of the statement's plan that read a whole table or index ("SCAN …").
std::vector<std::string> scans_of(db::Connection& conn, const std::string& sql) {
    std::vector<std::string> scans;
    // EXPLAIN QUERY PLAN describes the statement without running it, so the placeholders can stay
    // unbound and no data changes.
    auto st = conn.prepare("EXPLAIN QUERY PLAN " + sql);
    while (st.step()) {
        // Column 3 of a plan row is its description. A lookup through an index or row id starts
        // with SEARCH, while SCAN marks a walk over everything.
        if (auto detail = st.get_text(3); detail.starts_with("SCAN ")) scans.push_back(detail);
    }
    return scans;
}

// A return reads a few rows of tables that grow with every sale and return: each of its
// statements finds them by index, so its time does not grow with the history.
TEST_F(ReturnProcessing, EveryStatementOfAReturnFindsItsRowsByIndex) {
    // With loyalty on and a customer on the order, the traced return has the loyalty tables to
    // deal with too.
    db::run(*conn, "UPDATE loyalty_settings SET enabled = 1");
    const auto order =
        sell({croissants(2), large_latte()}, {{"CASH", 10000}}, {.customer_id = customer});
    give_back(order, {item(lines(order)[0], 1)});
    const auto ids = lines(order);
    // The traced return covers a line that was partly returned before and one that was not, a
    // product counted in units and one made from milk, and a refund onto the customer's balance.
    const auto statements = statements_run(*conn, [&] {
        give_back(order, {item(ids[0], 1), item(ids[1], 1)}, "BALANCE");
    });
    // Guards the loop below: if the trace caught nothing, the loop would have nothing to check and
    // the test would pass.
    EXPECT_GT(statements.size(), 10u);
    for (const auto& sql : statements) {
        EXPECT_EQ(scans_of(*conn, sql), std::vector<std::string>{}) << sql;
    }
}

// Pins which refusal wins when a request breaks several rules. The first case has no items and a
// bad method, yet must report the items. The checks on order, quantity and line come after those
// on the form of the request.
TEST_F(ReturnProcessing, RefusalsComeInOrderAndWriteNothing) {
    const auto order = sell({croissants(3)}, {{"CASH", 7500}});
    const auto other = sell({croissants(1)}, {{"CASH", 2500}});
    const auto line = lines(order)[0];
    // A cashier with no shift of their own is refused although another cashier's shift is open.
    // The variable must outlive the cases, which hold a pointer to it.
    const auto stranger = caller(add_user("cashier2", "CASHIER"));
    struct Case {
        const char* what;
        ProcessReturnDto input;
        std::string text;
        // Null stands for the fixture's cashier, who has the open shift.
        const auth::SessionUser* user = nullptr;
    };
    // The defaults make an acceptable request for the order, so a case only spells out what it
    // breaks.
    const auto in = [&](std::vector<ReturnItemInputDto> items, std::string method = "CASH",
                        std::string reason = "مكسور") {
        return ProcessReturnDto{.order_id = order,
                                .items = std::move(items),
                                .refund_method = std::move(method),
                                .reason = std::move(reason)};
    };
    // Two items for one line are added up before they are held against the units bought: 2 + 2 is
    // refused as 4 of 3. The addition is itself checked, because 4294967295 + 1 would wrap a
    // 32-bit quantity to 0; that overflow is reported before the purchase limit. The blank reason
    // holds a space, a tab and a no-break space, so trimming must know more than ASCII blanks.
    const std::vector<Case> cases = {
        {"no items, also a bad method", in({}, "cash"),
         "Database error: Return must contain at least one item"},
        {"a blank reason", in({item(line, 1)}, "CASH", " \t\u00a0"),
         "Database error: Return reason is mandatory"},
        {"a lower-case method", in({item(line, 1)}, "cash"), "طريقة الرد «cash» مش معروفة."},
        {"a cashier without a shift", in({item(line, 1)}), "Active shift required for operation",
         &stranger},
        {"unknown order",
         {.order_id = 999, .items = {item(line, 1)}, .refund_method = "CASH", .reason = "x"},
         "Order with ID 999 was not found"},
        {"a zero quantity beside a valid item", in({item(line, 1), item(line, 0)}),
         "Quantity must be greater than zero"},
        {"another product", in({{.order_item_id = line, .product_id = latte, .quantity = 1}}),
         "Item does not belong to the original invoice"},
        {"a line of another order", in({item(lines(other)[0], 1)}),
         "Item does not belong to the original invoice"},
        {"merged items above the line", in({item(line, 2), item(line, 2)}),
         "Return quantity exceeded: purchased 3, already returned 0, requested 4, maximum "
         "allowed 3"},
        {"merged quantities that overflow", in({item(line, 4294967295u), item(line, 1)}),
         "Arithmetic calculation overflow: Return item quantity overflow"},
        {"balance without a customer", in({item(line, 1)}, "BALANCE"),
         "الطلب ده مفيهوش عميل، فمينفعش يرجع على رصيد. اختار طريقة رد تانية."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(
                      [&] { returns::process_return(*conn, c.user ? *c.user : cashier, c.input); }),
                  c.text)
            << c.what;
    }
    // More cash than the drawer holds after a drop to the safe.
    test_support::insert_movement(*conn, shift, cashier.user_id, "CASH_DROP", 59'000);
    // The drawer opened with 50000 and the two sales added 10000, so taking out 59000 leaves 1000,
    // less than the 2500 for one croissant.
    EXPECT_EQ(error_text([&] { give_back(order, {item(line, 1)}); }),
              "Insufficient cash in drawer: available 1000 cents, requested 2500 cents");
    // Lowering the stored total makes the refund larger than the order has left to give. WALLET
    // keeps the drawer out of it, which still holds too little for a cash refund.
    db::run(*conn, "UPDATE orders SET total_cents = 1000 WHERE id = ?1", order);
    EXPECT_EQ(error_text([&] { give_back(order, {item(line, 1)}, "WALLET"); }),
              "Refund exceeds paid: order 1, remaining 1000, requested 2500");

    // Checked once after all the refusals, so a row left by any of them shows up here.
    EXPECT_EQ(rows_written(), 0);
    EXPECT_EQ(order_state(order), "PAID/PAID");
    // The two sales took 3 and 1 of the 10 croissants, and the refused returns put none back.
    EXPECT_EQ(stock(croissant), 6);
    EXPECT_TRUE(logged("INFO", "ReturnService", "process_return").empty());
}

// A return made after the sale's shift has closed must leave that shift's expected cash as it was.
// The refund belongs to the shift open now, while the record names the manager who made it.
TEST_F(ReturnProcessing, CashGoesOutOfTheCallersOpenShiftNotTheClosedSaleShift) {
    const auto order = sell({croissants(2)}, {{"CASH", 5000}});
    // There is no WHERE, so every shift closes and the one inserted below is the only open one.
    db::run(*conn, "UPDATE shifts SET status = 'CLOSED', closed_at = datetime('now')");
    const auto other = caller(add_user("cashier2", "CASHIER"));
    const auto open = test_support::insert_shift(
        *conn, {.cashier_id = other.user_id, .opening_cash_cents = 10'000});
    const auto manager = caller(add_user("manager", "MANAGER"));
    // Read before the return, to be compared with the same shift's figure after it.
    const auto sale_shift_cash = shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;

    // The manager has no shift of their own: the device's open shift takes the refund.
    const nlohmann::ordered_json done =
        give_back(order, {item(lines(order)[0], 1)}, "CASH", &manager);
    EXPECT_EQ(done["shiftId"], open);
    EXPECT_EQ(done["cashierId"], manager.user_id);
    EXPECT_EQ(done["totalRefundedCents"], 2500);
    // give_back() sends this reason with blanks around it, so the match shows that the stored text
    // is trimmed.
    EXPECT_EQ(done["reason"], "مش عاجبه");
    // An ordered_json keeps its keys in the order they were added, so comparing the dumped text
    // pins the order of the fields as well as their values.
    EXPECT_EQ(done["items"].dump(),
              R"([{"id":1,"orderItemId":)" + std::to_string(lines(order)[0]) + R"(,"productId":)" +
                  std::to_string(croissant) +
                  R"(,"productName":"كرواسون","quantity":1,"unitPriceCents":2500,)"
                  R"("refundTotalCents":2500}])");
    EXPECT_EQ(text("SELECT shift_id || ' ' || amount_cents || ' ' || reason FROM "
                   "cash_drawer_movements WHERE movement_type = 'CASH_RETURN'"),
              std::to_string(open) + " 2500 Return #1 for sale #ORD-1001");
    // 10000 at opening less the 2500 refunded.
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, open).expected_cash_cents, 7500);
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, shift).expected_cash_cents, sale_shift_cash);
    // The answer must carry the stored time itself, not a second reading of the clock, and the
    // time must state its UTC offset.
    EXPECT_EQ(text("SELECT created_at FROM returns"), done["createdAt"]);
    EXPECT_NE(done["createdAt"].get<std::string>().find("+00:00"), std::string::npos);
    EXPECT_EQ(text("SELECT details_json FROM audit_logs WHERE action = 'RETURN_PROCESSED'"),
              R"({"returnId":1,"orderId":1,"orderNumber":"ORD-1001","refundAmountCents":2500,)"
              R"("method":"CASH","reason":"مش عاجبه"})");
    EXPECT_EQ(logged("INFO", "ReturnService", "process_return"),
              std::vector<std::string>{
                  "Processed return #1 for order #ORD-1001, total refunded: 2500 cents"});
}

// WALLET, CREDIT_CARD, INSTAPAY and BANK_TRANSFER are recorded as the method but move neither the
// drawer nor the balance.
TEST_F(ReturnProcessing, OnlyCashMovesTheDrawerAndOnlyBalanceTheCustomersBalance) {
    struct Case {
        const char* method;
        std::int64_t drawer_out;
        std::int64_t balance_in;
    };
    const std::vector<Case> cases = {
        {"CASH", 2500, 0},     {"BALANCE", 0, 2500}, {"WALLET", 0, 0},
        {"CREDIT_CARD", 0, 0}, {"INSTAPAY", 0, 0},   {"BANK_TRANSFER", 0, 0},
    };
    for (const auto& c : cases) {
        // Each case sells a new order, so an earlier refund cannot use up what this one may give
        // back. The customer is needed for BALANCE and is kept for the others, to show that their
        // balance stays put.
        const auto order = sell({croissants(1)}, {{"CASH", 2500}}, {.customer_id = customer});
        // Both figures build up over the cases, so they are read after the sale and before the
        // return, and only the difference is checked.
        const auto drawer = shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
        const auto balance = balance::current_balance(*conn, customer);
        give_back(order, {item(lines(order)[0], 1)}, c.method);
        EXPECT_EQ(drawer - shifts::expected_drawer_cash(*conn, shift).expected_cash_cents,
                  c.drawer_out)
            << c.method;
        EXPECT_EQ(balance::current_balance(*conn, customer) - balance, c.balance_in) << c.method;
        EXPECT_EQ(text("SELECT refund_method FROM returns ORDER BY id DESC LIMIT 1"), c.method);
    }
    // BALANCE is the second case, so its ledger row names order 2 and return 2.
    EXPECT_EQ(text("SELECT order_id || ' ' || return_id || ' ' || shift_id FROM "
                   "customer_balance_ledger WHERE reason = 'REFUND'"),
              "2 2 " + std::to_string(shift));
}

// A third of 7000 is 2333 and a fraction. Rounding each unit alone would refund 6999, so the
// return that completes the line gives 7000 - 2333 - 2333 = 2334.
TEST_F(ReturnProcessing, RefundsSplitTheNetLineAndTheLastUnitTakesTheRest) {
    // 3 croissants less 500: the line nets 7000.
    const auto order = sell({croissants(3)}, {{"CASH", 7000}}, {}, 500);
    const auto line = lines(order)[0];
    std::vector<std::int64_t> refunds;
    std::vector<std::string> states;
    // The state is read after each return, since the order turns REFUNDED only with the last unit.
    for (int i = 0; i < 3; ++i) {
        refunds.push_back(give_back(order, {item(line, 1)}).total_refunded_cents);
        states.push_back(order_state(order));
    }
    EXPECT_EQ(refunds, (std::vector<std::int64_t>{2333, 2333, 2334}));
    EXPECT_EQ(states, (std::vector<std::string>{"PARTIALLY_REFUNDED/PARTIALLY_REFUNDED",
                                                "PARTIALLY_REFUNDED/PARTIALLY_REFUNDED",
                                                "REFUNDED/REFUNDED"}));
    // Nothing is left of the line, so the maximum in the message drops to 0.
    EXPECT_EQ(error_text([&] { give_back(order, {item(line, 1)}); }),
              "Return quantity exceeded: purchased 3, already returned 3, requested 1, maximum "
              "allowed 0");

    // All at once, in two items for the one line.
    const auto whole = sell({croissants(3)}, {{"CASH", 7000}}, {}, 500);
    const auto back = give_back(whole, {item(lines(whole)[0], 1), item(lines(whole)[0], 2)});
    // Both items name the same line, so they are answered as one item of 3 units. This is an
    // ASSERT because the next check reads items[0].
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0].quantity, 3u);
    EXPECT_EQ(back.total_refunded_cents, 7000);
    EXPECT_EQ(order_state(whole), "REFUNDED/REFUNDED");
}

// A refund is the line less its stored share of the sale's discounts, promotions and manual
// alike, by the units returned; the last unit takes what is left.
TEST_F(ReturnProcessing, ARefundIsTheLineLessItsShareOfEveryDiscount) {
    // The promotion must be in place before the sales, as the refund works from the discount
    // shares stored with the order.
    croissants_on_offer();
    struct Case {
        const char* what;
        std::int64_t manual;
        std::size_t line;  // 0 the large latte, 1 the two croissants
        std::vector<std::uint32_t> units;
        // One refund for each entry of `units`, in the same order.
        std::vector<std::int64_t> refunds;
    };
    // The latte 5000, the croissants 5000 less the promotion's 1000; a manual 600 spread
    // 333 : 267 over what the promotion left.
    const std::vector<Case> cases = {
        {"the line beside the promotion", 600, 0, {1}, {4667}},
        {"the promoted line, unit by unit", 600, 1, {1, 1}, {1866, 1867}},
        {"the promoted line at once", 600, 1, {2}, {3733}},
        {"the promotion alone", 0, 1, {2}, {4000}},
        {"the latte without a discount of its own", 0, 0, {1}, {5000}},
    };
    // The manual 600 is shared over 5000 + 4000: the latte bears 600 * 5000 / 9000 = 333 and the
    // croissants the other 267. The latte nets 4667 and the croissants 4000 - 267 = 3733. Half of
    // 3733 rounds down to 1866, and the last unit takes 1867.
    for (const auto& c : cases) {
        const auto order =
            sell({large_latte(), croissants(2)}, {{"CASH", 9000 - c.manual}}, {}, c.manual);
        const auto line = lines(order)[c.line];
        std::vector<std::int64_t> refunds;
        for (const auto units : c.units) {
            refunds.push_back(give_back(order, {item(line, units)}).total_refunded_cents);
        }
        EXPECT_EQ(refunds, c.refunds) << c.what;
    }
}

// One unit's share is 2500, but only 7500 - 8000 = -500 is left. The refund stops at 0 instead of
// going negative, the return still goes through, and an audit row keeps both the unclamped and the
// clamped amount.
TEST_F(ReturnProcessing, ALineWhoseEarlierRefundsExceedItsNetRefundsNothingAndIsAudited) {
    const auto order = sell({croissants(3)}, {{"CASH", 7500}});
    const auto line = lines(order)[0];
    give_back(order, {item(line, 1)}, "WALLET");
    db::run(*conn, "UPDATE return_items SET refund_total_cents = 8000");  // damaged data
    const auto back = give_back(order, {item(line, 1)}, "WALLET");
    EXPECT_EQ(back.total_refunded_cents, 0);
    EXPECT_EQ(text("SELECT details_json FROM audit_logs WHERE action = 'REFUND_LINE_CLAMPED'"),
              R"({"orderId":1,"orderItemId":)" + std::to_string(line) + R"(,"productId":)" +
                  std::to_string(croissant) +
                  R"(,"netLineTotal":7500,"alreadyRefundedCents":8000,)"
                  R"("unclampedRefundCents":2500,"clampedRefundCents":0})");
    // Two of the 3 units are back, so the order stays partly refunded even though the money
    // recorded against the line is more than it brought in.
    EXPECT_EQ(order_state(order), "PARTIALLY_REFUNDED/PARTIALLY_REFUNDED");
}

TEST_F(ReturnProcessing, StampsTheReturnedUnitsEarnedAreTakenBackOnce) {
    enable_stamps(9);
    const auto order =
        sell({{.product_id = latte, .quantity = 3}}, {{"CASH", 12000}}, {.customer_id = customer});
    // The rest of the test relies on one stamp per latte, so it stops here if that does not hold.
    ASSERT_EQ(value("SELECT SUM(delta) FROM loyalty_ledger WHERE reason = 'EARNED'"), 3);
    // Leaves fewer stamps earned than units sold, so units and stamps run out at different times.
    db::run(*conn, "UPDATE loyalty_ledger SET delta = 2 WHERE reason = 'EARNED'");
    const auto line = lines(order)[0];
    give_back(order, {item(line, 1)});
    EXPECT_EQ(value("SELECT SUM(delta) FROM loyalty_ledger"), 1);
    give_back(order, {item(line, 2)});  // 2 eligible units, 1 stamp left to take
    EXPECT_EQ(value("SELECT SUM(delta) FROM loyalty_ledger"), 0);
    // The second return covers 2 units but takes back only 1 stamp, so both adjustments are -1 and
    // the total ends at 0, not below.
    EXPECT_EQ(text("SELECT GROUP_CONCAT(delta) FROM loyalty_ledger WHERE reason = 'ADJUSTED'"),
              "-1,-1");
}

// Puts four kinds of product in one order: counted in units, made with a modifier, not tracked,
// and tracked but made from a recipe. A return must reverse what the sale took for that kind and
// nothing else.
TEST_F(ReturnProcessing, StockComesBackAsTheSaleTookIt) {
    const auto water = test_support::seed_product(
        *conn, category, {.name = "مياه", .selling_price_cents = 1000, .track_inventory = false});
    const auto mocha = test_support::seed_product(
        *conn, category, {.name = "موكا", .selling_price_cents = 4500, .stock = 5});
    test_support::seed_recipe(*conn, mocha, {{milk, 100'000}});
    const auto start_milk = milk_left();

    // 4 croissants, 2 large lattes, a water, a mocha.
    auto latte_line = large_latte();
    latte_line.quantity = 2;
    const auto order = sell({croissants(4),
                             latte_line,
                             {.product_id = water, .quantity = 1},
                             {.product_id = mocha, .quantity = 1}},
                            {{"CASH", 25500}});
    const auto ids = lines(order);
    // Two large lattes at 250000 and a mocha at 100000.
    EXPECT_EQ(start_milk - milk_left(), 600'000);

    give_back(order, {item(ids[0], 1), item(ids[1], 1), item(ids[2], 1), item(ids[3], 1)});
    EXPECT_EQ(stock(croissant), 7);  // tracked, no recipe: its units
    EXPECT_EQ(stock(water), 0);      // not tracked: nothing
    EXPECT_EQ(stock(mocha), 5);      // tracked by recipe: its milk, not units
    // One large latte is still out, so 250000 of the milk stays used.
    EXPECT_EQ(start_milk - milk_left(), 600'000 - 250'000 - 100'000);
    // Only the croissant may have a unit movement, +1 to a balance of 7. A row for the water or
    // the mocha would appear in the joined text and fail the match.
    EXPECT_EQ(text("SELECT GROUP_CONCAT(product_id || ':' || quantity_delta || ':' || "
                   "balance_after || ':' || reference_type || ':' || reference_id || ':' || notes) "
                   "FROM inventory_movements WHERE movement_type = 'RETURN'"),
              std::to_string(croissant) +
                  ":1:7:INVOICE_RETURN:1:Return for order #ORD-1001 "
                  "(مش عاجبه)");
    // The inner query sorts by id so that GROUP_CONCAT joins the rows in the order they were
    // written.
    EXPECT_EQ(text("SELECT GROUP_CONCAT(product_id || ':' || quantity_delta_milli, ' ') FROM "
                   "(SELECT * FROM raw_material_movements WHERE movement_type = 'RETURN' "
                   "AND reference_type = 'INVOICE_RETURN' ORDER BY id)"),
              std::to_string(latte) + ":250000 " + std::to_string(mocha) + ":100000");

    // Gives back the other 3 croissants and the second latte, after which units and milk are where
    // they were before the sale.
    give_back(order, {item(ids[0], 3), item(ids[1], 1)});
    EXPECT_EQ(stock(croissant), 10);
    EXPECT_EQ(milk_left(), start_milk);
}

// A stock an older file holds far past its bound cannot take a return: the row is named as a
// damaged one, which the page reads as such, and nothing is written.
TEST_F(ReturnProcessing, AReturnOntoAStockStoredPastItsBoundNamesTheDamagedRow) {
    const auto order = sell({croissants(1), large_latte()}, {{"CASH", 7500}});
    const auto ids = lines(order);
    // Answers the refusal's text and checks its kind on the way. A return that goes through
    // answers other text, which then fails the caller's comparison.
    const auto refusal = [&](std::vector<ReturnItemInputDto> items) -> std::string {
        try {
            give_back(order, std::move(items));
        } catch (const core::AppError& e) {
            EXPECT_TRUE(e.is(core::AppError::Kind::DamagedStoredRow)) << e.fmt();
            return e.fmt();
        }
        return "no refusal";
    };
    // This is the largest 64-bit integer, so adding even one unit overflows. It is set after the
    // sale, which had to run on ordinary stock.
    db::run(*conn, "UPDATE products SET stock = 9223372036854775807 WHERE id = ?1", croissant);
    db::run(*conn,
            "UPDATE raw_materials SET current_stock_milli = 9223372036854775807 WHERE id = ?1",
            milk);
    // Taken after the damage is stored, so the comparison at the end covers only what the two
    // refused returns did.
    const std::string before = test_support::every_row(*conn);
    // The croissant comes back in units, so the products row is named. The latte comes back as
    // milk, so the next refusal names the raw_materials row.
    EXPECT_EQ(refusal({item(ids[0], 1)}),
              "Stored row cannot be totalled: Stock adjustment overflow; correct products row " +
                  std::to_string(croissant) + " (stock)");
    EXPECT_EQ(refusal({item(ids[1], 1)}),
              "Stored row cannot be totalled: Stock addition overflow; correct raw_materials row " +
                  std::to_string(milk) + " (current_stock_milli)");
    EXPECT_EQ(test_support::every_row(*conn), before);
    EXPECT_EQ(order_state(order), "PAID/PAID");
}

// Three lines of one order draw on the same milk, and two of them are the same product with
// different modifiers. The materials returned must follow the order line, not just the product, or
// the plain latte would bring back some of the Shot latte's coffee.
TEST_F(ReturnProcessing, EachLineGivesBackWhatItsOwnRowsTook) {
    const auto coffee = test_support::seed_material(
        *conn, {.sku = "RM-2", .name = "بن", .base_unit = "G", .stock_milli = 1'000'000});
    const auto shot = test_support::seed_option(*conn, "شوت");
    // Offers the option's group on the latte, so that the sale can take the modifier.
    db::run(*conn,
            "INSERT INTO product_modifier_links (product_id, group_id) "
            "SELECT ?1, group_id FROM modifier_options WHERE id = ?2",
            latte, shot);
    test_support::seed_option_line(*conn, shot, coffee, 10'000);
    const auto mocha = test_support::seed_product(
        *conn, category, {.name = "موكا", .selling_price_cents = 4500, .track_inventory = false});
    test_support::seed_recipe(*conn, mocha, {{milk, 100'000}});
    const auto left = [&](std::int64_t material) {
        return value("SELECT current_stock_milli FROM raw_materials WHERE id = " +
                     std::to_string(material));
    };
    // A Shot latte ×2, a plain latte, a mocha.
    const auto sale = [&] {
        // 3 lattes at 4000 and a mocha at 4500 come to 16500; the Shot adds nothing to the price.
        return sell({{.product_id = latte, .quantity = 2, .modifiers = {{shot}}},
                     {.product_id = latte, .quantity = 1},
                     {.product_id = mocha, .quantity = 1}},
                    {{"CASH", 16500}});
    };

    struct Step {
        const char* what;
        std::size_t line;  // index in the order
        std::uint32_t units;
        std::int64_t milk_back;
        std::int64_t coffee_back;
    };
    const auto run = [&](std::int64_t order, const std::vector<Step>& steps) {
        const auto ids = lines(order);
        for (const auto& s : steps) {
            // Both materials are read right before each return, so a step checks only its own
            // effect.
            const auto milk_before = left(milk), coffee_before = left(coffee);
            give_back(order, {item(ids[s.line], s.units)});
            EXPECT_EQ(left(milk) - milk_before, s.milk_back) << s.what;
            EXPECT_EQ(left(coffee) - coffee_before, s.coffee_back) << s.what;
        }
    };

    const auto order = sale();
    // The steps below depend on the sale naming the order line in its consumption rows, so that is
    // checked first.
    EXPECT_EQ(value("SELECT COUNT(*) FROM raw_material_movements WHERE reference_id = '" +
                    std::to_string(order) +
                    "' AND movement_type = 'SALE_CONSUMPTION' AND order_item_id IS NULL"),
              0);
    run(order, {
                   {"the plain latte brings no coffee", 1, 1, 200'000, 0},
                   {"one Shot latte", 0, 1, 200'000, 10'000},
                   {"the Shot line's second return", 0, 1, 200'000, 10'000},
                   {"the mocha, another product on milk", 2, 1, 100'000, 0},
               });
    // One row per material and return, in the order of the steps. The plain latte and the mocha
    // write milk alone, with no zero row for coffee.
    EXPECT_EQ(text("SELECT GROUP_CONCAT(quantity_delta_milli) FROM (SELECT quantity_delta_milli "
                   "FROM raw_material_movements WHERE movement_type = 'RETURN' ORDER BY id)"),
              "200000,200000,10000,200000,10000,100000");

    // A sale recorded before its rows named a line: the product's share, as it was then.
    const auto older = sale();
    // Without line ids the rows can only be told apart by product, so the three lattes share what
    // they took together: 600000 of milk and 20000 of coffee.
    db::run(*conn, "UPDATE raw_material_movements SET order_item_id = NULL WHERE reference_id = ?1",
            std::to_string(older));
    // One latte of three gets 20000 / 3 = 6666 of coffee, even though it is the plain one. The
    // last two get 20000 - 6666 = 13334, so rounding loses nothing.
    run(older, {
                   {"older rows: a third of the lattes' take", 1, 1, 200'000, 6'666},
                   {"older rows: the last two take the rest", 0, 2, 400'000, 13'334},
               });
    // Both orders have given back all their coffee, so the stock is at its starting amount again.
    EXPECT_EQ(left(coffee), 1'000'000);
}

// The return follows the 300000 recorded as taken, not the 400000 the recipe asks for: half for
// the first latte and the rest for the second. Going by the recipe would create 100000 of milk
// that was never there.
TEST_F(ReturnProcessing, MaterialsShortAtTheSaleComeBackOnlyAsFarAsTheyWereTaken) {
    db::run(*conn, "UPDATE raw_materials SET current_stock_milli = 300000 WHERE id = ?1", milk);
    const auto order = sell({{.product_id = latte, .quantity = 2}}, {{"CASH", 8000}});
    ASSERT_EQ(milk_left(), 0);  // 400 ml wanted, 300 ml there
    const auto line = lines(order)[0];
    give_back(order, {item(line, 1)});
    EXPECT_EQ(milk_left(), 150'000);
    give_back(order, {item(line, 1)});
    EXPECT_EQ(milk_left(), 300'000);
}

}  // namespace
}  // namespace returns_test
