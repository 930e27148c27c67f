// Zone runs: these cases read or write local days and times.
#include "application/reports/profit.hpp"

#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/common/sums.hpp"
#include "application/reports/csv.hpp"
#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/source_tree.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;
using reports::build_profit_report;
using reports::ProductProfitRowDto;

// Builds profit reports over a migrated database file seeded by hand and checks every figure,
// breakdown, refusal and CSV row against values worked out in the comments. The ProfitReport
// fixture supplies users, categories and raw SQL writers; a case stores its rows first, then calls
// build_profit_report with local dates and a UTC offset in seconds, or profit_report where the
// caller and the menu classes matter. Two cases scan the service sources as text, and two need no
// database. At this offset of 7200 seconds, local 1 March runs from 22:00 UTC on 28 February to
// 22:00 UTC on 1 March.
constexpr std::int32_t kCairoWinter = 7200;

// Rows written straight into the tables the way the sale, return, stock, expense, payroll and
// purchasing features write them, with times chosen around the local midnights at UTC+2.
class ProfitReport : public test_support::MigratedFile {
protected:
    // These initialisers run in declaration order once the base class is built, so conn must be
    // open by then. The owner comes first because the writers below use it as the acting user; the
    // seeded cashiers show up in reports as "Full c1" and "Full c2".
    std::int64_t owner = add_user("owner", "OWNER");
    std::int64_t c1 = add_user("c1", "CASHIER");
    std::int64_t c2 = add_user("c2", "CASHIER");
    std::int64_t drinks = test_support::seed_category(*conn, "Drinks");
    std::int64_t food = test_support::seed_category(*conn, "Food");
    std::int64_t material = test_support::seed_material(*conn, {});

    // The cost given here is only the fallback: a sale whose order has consumption movements for
    // the product is costed from those instead.
    std::int64_t product(const std::string& name, std::int64_t category, std::int64_t cost) {
        return test_support::seed_product(*conn, category,
                                          {.name = name, .cost_price_cents = cost});
    }

    // Pass "" as closed for a shift still open; NULLIF turns it into NULL. Expected, actual and
    // kept cash may each be absent, which is how an open shift or a missing float is stored.
    std::int64_t shift(std::int64_t cashier, const char* opened, const char* closed,
                       const char* status, std::int64_t opening,
                       std::optional<std::int64_t> expected, std::optional<std::int64_t> actual,
                       std::optional<std::int64_t> kept) {
        db::run(*conn,
                "INSERT INTO shifts (cashier_id, opened_at, closed_at, opening_cash_cents, "
                "expected_cash_cents, closing_cash_actual_cents, float_kept_cents, status) "
                "VALUES (?1, ?2, NULLIF(?3, ''), ?4, ?5, ?6, ?7, ?8)",
                cashier, opened, closed, opening, expected, actual, kept, status);
        // The id belongs to the latest insert on this connection, so it has to be read before
        // anything else is inserted.
        return conn->last_insert_rowid();
    }

    // The cases fill this by position, so the field order is part of its use: time, channel,
    // cashier, subtotal, discount, method, status. The text fields are borrowed pointers, and a
    // time built at run time must stay alive until order() returns.
    struct Order {
        const char* created_at;
        const char* channel = "COUNTER";
        std::optional<std::int64_t> cashier{};
        std::int64_t subtotal = 0;
        std::int64_t discount = 0;
        const char* method = "CASH";
        const char* status = "COMPLETED";
    };
    std::int64_t order(const Order& o) {
        // The number comes from the row count, which keeps it unique only while no order is
        // deleted.
        const auto n = count("orders") + 1;
        // The total is formed in SQL as subtotal less discount, so 10000 with 1000 off stores 9000
        // and the three columns cannot disagree.
        db::run(*conn,
                "INSERT INTO orders (order_number, cashier_id, order_channel, order_status, "
                "subtotal_cents, discount_cents, total_cents, payment_method, created_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?5 - ?6, ?7, ?8)",
                "ORD-" + std::to_string(n), o.cashier, o.channel, o.status, o.subtotal, o.discount,
                o.method, o.created_at);
        return conn->last_insert_rowid();
    }
    // Tenders are optional. An order with none is reported under its own payment method; once it
    // has some, their methods and amounts decide the payment breakdown. Nothing here checks that
    // they add up to the order's total.
    void pay(std::int64_t order_id, const char* method, std::int64_t amount) {
        db::run(*conn,
                "INSERT INTO payments (order_id, payment_method, amount_cents) VALUES (?1, ?2, ?3)",
                order_id, method, amount);
    }
    void line(std::int64_t order_id, std::int64_t product_id, std::int64_t quantity,
              std::int64_t total) {
        // The caller gives the line total and the unit price is derived from it by integer
        // division, 6000 for 2 giving 3000. The quantity must not be zero, as SQLite then yields
        // NULL for the price.
        db::run(*conn,
                "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                "line_total_cents) VALUES (?1, ?2, ?3 / ?4, ?4, ?3)",
                order_id, product_id, total, quantity);
    }
    // A raw-material movement; `product` only for sale consumption.
    void material_move(const char* type, std::int64_t delta_milli, std::int64_t total_cost,
                       const char* ref_type, const std::string& ref, const char* at,
                       std::optional<std::int64_t> product_id = std::nullopt) {
        // Balance and unit cost are stored as 0, because the expected figures rest on
        // total_cost_cents alone. The reference id is text, which lets a case write one that
        // merely resembles an order id.
        db::run(*conn,
                "INSERT INTO raw_material_movements (raw_material_id, product_id, movement_type, "
                "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
                "total_cost_cents, reference_type, reference_id, user_id, created_at) "
                "VALUES (?1, ?2, ?3, ?4, 0, 0, ?5, ?6, ?7, ?8, ?9)",
                material, product_id, type, delta_milli, total_cost, ref_type, ref, owner, at);
    }
    void product_move(std::int64_t product_id, const char* type, std::int64_t delta,
                      std::int64_t unit_cost, const char* ref_type, const std::string& ref,
                      const char* at) {
        // Unlike a material movement, this one stores a cost per piece, so its worth is quantity
        // times unit cost: -2 at 100 is 200 of waste.
        db::run(*conn,
                "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
                "balance_after, unit_cost_cents, reference_type, reference_id, user_id, "
                "created_at) VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, ?8)",
                product_id, type, delta, unit_cost, ref_type, ref, owner, at);
    }
    void refund(std::int64_t order_id, std::int64_t shift_id, std::int64_t amount, const char* at) {
        // The refund needs an existing order and shift but is dated by its own time, so it can
        // fall on a different day, or in a different period, from the sale it reverses.
        db::run(*conn,
                "INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, "
                "refund_method, reason, created_at) VALUES (?1, ?2, ?3, ?4, 'CASH', 'r', ?5)",
                order_id, shift_id, c1, amount, at);
    }
    void expense(const char* category, std::int64_t amount, const char* at,
                 const char* status = "COMMITTED") {
        const auto n = count("operational_expenses") + 1;
        // The category id is looked up by name within the insert. A name that matches no category
        // selects no row, so nothing is stored and no error is raised; use names the migrated file
        // already holds.
        db::run(*conn,
                "INSERT INTO operational_expenses (expense_number, category_id, amount_cents, "
                "payment_source, cashier_id, authorized_by, payee, description, status, "
                "created_at) SELECT ?1, id, ?2, 'EXTERNAL_SAFE', ?3, ?3, 'p', 'd', ?4, ?5 "
                "FROM expense_categories WHERE name = ?6",
                "EXP-" + std::to_string(n), amount, owner, status, at, category);
    }
    void payroll(std::int64_t user, const char* period, std::int64_t net, std::int64_t advances,
                 const char* paid_at) {
        // Mind the binding order: advances go to ?3 and net to ?4, the reverse of the parameters.
        // The report's payroll cost is the two together, since an advance is pay already handed
        // out: 4000 net and 1000 advances cost 5000.
        db::run(*conn,
                "INSERT INTO payroll_payments (user_id, period, pay_type, days_worked, "
                "worked_minutes, base_cents, bonuses_cents, deductions_cents, advances_cents, "
                "net_cents, paid_at, paid_by) VALUES (?1, ?2, 'MONTHLY', 0, 0, 0, 0, 0, ?3, ?4, "
                "?5, ?6)",
                user, period, advances, net, paid_at, owner);
    }
};

// One period of three local days (UTC+2) touching every figure and breakdown; the expected
// values are worked out by hand in the comments.
TEST_F(ProfitReport, BuildsEveryFigureAndBreakdownOfThePeriod) {
    // The four cost prices differ so that each costing rule shows: Latte is always costed from
    // movements here, Tea falls back to its price, Cake has no cost, and Water's price of 300 must
    // be overridden by a consumption worth 0.
    const auto latte = product("Latte", drinks, 500);
    const auto tea = product("Tea", drinks, 200);
    const auto cake = product("Cake", food, 0);
    const auto water = product("Water", drinks, 300);
    // No product has this id. Its line must still be reported, under the name "#999" and with an
    // empty category.
    constexpr std::int64_t kGone = 999;

    // Local 1 March 00:30, two tenders.
    const auto o1 = order({"2026-02-28 22:30:00", "COUNTER", c1, 10000, 1000});
    // The two tenders make up the 9000 total and split it in byPayment, while the order still
    // counts once in its channel and for its cashier.
    pay(o1, "CASH", 5000);
    pay(o1, "CREDIT_CARD", 4000);
    line(o1, latte, 2, 6000);  // consumption 700 + 300 replaces the cost price
    line(o1, tea, 1, 3000);    // no consumption: the cost price, 200
    material_move("SALE_CONSUMPTION", -20, -700, "ORDER", std::to_string(o1), "2026-02-28 22:30:00",
                  latte);
    // This cost is stored positive and the one above negative. Both count by magnitude, giving 700
    // + 300 = 1000; adding them with their signs would give 400.
    material_move("SALE_CONSUMPTION", -10, 300, "ORDER", std::to_string(o1), "2026-02-28 22:30:00",
                  latte);
    // Local 1 March 12:15, written the way the counter writes times; no tender rows.
    const auto o2 = order({"2026-03-01T10:15:00+00:00", "TABLE_QR", c2, 5000, 0, "INSTAPAY"});
    line(o2, cake, 1, 2000);   // no cost at all
    // Falling back to the cost price would charge 2 × 300 = 600 here. The movement below exists
    // and is worth 0, so the cost is 0 and the product is reported with hasCost false.
    line(o2, water, 2, 2000);  // consumption worth 0 beats the cost price
    product_move(water, "SALE", -2, 0, "ORDER", std::to_string(o2), "2026-03-01 10:15:00");
    db::run(*conn, "PRAGMA foreign_keys = OFF");
    line(o2, kGone, 1, 1000);  // a product since deleted
    db::run(*conn, "PRAGMA foreign_keys = ON");
    // Local 3 March 23:30, no cashier.
    const auto o3 = order({"2026-03-03 21:30:00", "ONLINE", std::nullopt, 3000, 0, "ONLINE_PAID"});
    pay(o3, "ONLINE_PAID", 3000);
    line(o3, latte, 1, 3000);
    // The Latte's cost price is 500, but the product movement of this order says 400, and that is
    // what counts. With the 1000 of the first order, Latte costs 1400.
    product_move(latte, "SALE", -1, 400, "ORDER", std::to_string(o3), "2026-03-03 21:30:00");

    // Outside: a minute before the first local midnight, at the last one, and cancelled.
    line(order({"2026-02-28 21:59:59", "COUNTER", c1, 700}), latte, 7, 700);
    line(order({"2026-03-03 22:00:00", "COUNTER", c1, 800}), latte, 8, 800);
    const auto cancelled =
        order({"2026-03-02 12:00:00", "COUNTER", c1, 900, 0, "CASH", "CANCELLED"});
    line(cancelled, latte, 9, 900);
    // If movements were counted without regard to the order's status, this one would add 9 × 400 =
    // 3600 to the cost.
    product_move(latte, "SALE", -9, 400, "ORDER", std::to_string(cancelled), "2026-03-02 12:00:00");

    // Opened before the period but closed at 10:00 local on 1 March: the closing time decides
    // which shifts are listed. The variance is 49000 - 50000 = -1000, and 49000 - 10000 = 39000 is
    // handed over.
    const auto s1 = shift(c1, "2026-02-27 06:00:00", "2026-03-01 08:00:00", "CLOSED", 10000, 50000,
                          49000, 10000);
    // No float was recorded, so it reads as 0 and the whole 20500 counts as handed over. The
    // closing time uses the T form with an offset, which must be placed in the period like the
    // plain form.
    const auto s2 = shift(c2, "2026-03-02 08:00:00", "2026-03-02T18:00:00+00:00", "CLOSED", 0,
                          20000, 20500, std::nullopt);
    // A shift still open has no closing time or counted cash and is left out of the list.
    shift(c1, "2026-03-03 08:00:00", "", "OPEN", 0, std::nullopt, std::nullopt, std::nullopt);
    // Opened inside the period but closed at 23:00 UTC, which is 01:00 local on 4 March, so it is
    // left out.
    shift(c1, "2026-03-03 08:00:00", "2026-03-03 23:00:00", "CLOSED", 0, 1, 1, 0);

    // Refunds count on the day of the return (local 2 March); the second is outside.
    refund(o1, s1, 1500, "2026-03-02 08:00:00");
    // Midnight UTC is 02:00 local on 4 March, after the period has ended.
    refund(o1, s1, 100, "2026-03-04 00:00:00");
    // Back to stock: a Tea at 200 and the raw materials of a Latte worth 300.
    product_move(tea, "RETURN", 1, 200, "INVOICE_RETURN", "1", "2026-03-02 08:00:00");
    // Products and raw materials going back to stock both reduce the cost: 200 + 300 = 500, taken
    // off on 2 March.
    material_move("RETURN", 10, 300, "INVOICE_RETURN", "1", "2026-03-02 08:00:00");

    // Waste 250 + 2 × 100; a stocktake short 1 × 300 and 120, over 1 × 50 and 20.
    material_move("WASTE", -5, -250, "MANUAL_ADJUSTMENT", "w", "2026-03-02 09:00:00");
    material_move("WASTE", -5, -999, "MANUAL_ADJUSTMENT", "w", "2026-03-05 09:00:00");
    product_move(cake, "WASTE_SPOILED", -2, 100, "MANUAL_ADJUSTMENT", "w", "2026-03-02 09:00:00");
    // The movement's own unit cost of 300 values the missing piece, not Tea's cost price of 200.
    // What is over offsets what is short, so the four stocktake rows give 300 + 120 - 50 - 20 =
    // 350.
    product_move(tea, "STOCKTAKE_ADJUSTMENT", -1, 300, "STOCKTAKE", "1", "2026-03-02 10:00:00");
    product_move(cake, "STOCKTAKE_ADJUSTMENT", 1, 50, "STOCKTAKE", "1", "2026-03-02 10:00:00");
    material_move("STOCKTAKE", -5, -120, "SHIFT_COUNT", "1", "2026-03-02 10:00:00");
    material_move("STOCKTAKE", 5, 20, "SHIFT_COUNT", "1", "2026-03-02 10:00:00");

    // The two rows of this category, one in each time form, must merge into a single row of 2
    // entries and 1000.
    expense("كهرباء", 700, "2026-03-01 09:00:00");
    expense("كهرباء", 300, "2026-03-02T09:00:00+00:00");
    expense("إيجار", 5000, "2026-03-02 09:00:00");
    // A cancelled expense inside the period; counting it would put 9999 on top of the 5000 of its
    // category.
    expense("إيجار", 9999, "2026-03-02 09:00:00", "CANCELLED");
    // 21:00 UTC is 23:00 local on 28 February, an hour before the period begins.
    expense("إيجار", 9999, "2026-02-28 21:00:00");
    // The pay is for February but was paid on 2 March. The time of payment places it in the
    // report, not the month it covers, and the one below is excluded for the same reason.
    payroll(c1, "2026-02", 4000, 1000, "2026-03-02T09:00:00Z");
    payroll(c2, "2026-02", 7777, 0, "2026-03-04T09:00:00Z");

    const auto supplier = test_support::seed_supplier(*conn, {});
    const auto received = test_support::seed_invoice(
        *conn, {.supplier_id = supplier, .created_by = owner, .total_cents = 8000});
    // The receipt time is set afterwards so that the invoice falls on 2 March, whatever time the
    // seed gave it.
    db::run(*conn, "UPDATE purchase_invoices SET received_at = '2026-03-02 11:00:00' WHERE id = ?1",
            received);
    // This invoice is left without a receipt time, so its creation time, set below, has to place
    // it in the period. It brings the purchases to 8000 + 2000 = 10000.
    const auto no_receipt_time = test_support::seed_invoice(
        *conn, {.supplier_id = supplier, .created_by = owner, .total_cents = 2000});
    db::run(*conn, "UPDATE purchase_invoices SET created_at = '2026-03-01 11:00:00' WHERE id = ?1",
            no_receipt_time);
    // A draft has not been received, so its single cent must not appear in that 10000.
    test_support::seed_invoice(
        *conn, {.supplier_id = supplier, .created_by = owner, .status = "DRAFT", .total_cents = 1});
    // Payments to suppliers and purchases received are reported beside the profit and do not enter
    // it: the net profit of 2600 is reached without the 2500 here or the 10000 above.
    db::run(*conn,
            "INSERT INTO supplier_payments (payment_number, supplier_id, payment_method, "
            "amount_cents, idempotency_key, user_id, created_at) "
            "VALUES ('SP-1', ?1, 'CASH', 2500, 'k1', ?2, '2026-03-02 12:00:00')",
            supplier, owner);

    // The average ticket is taken before refunds and cut to whole cents: 17000 / 3 gives 5666,
    // where the net sales of 15500 would give 5166.
    const auto report = build_profit_report(*conn, "2026-03-01", "2026-03-03", kCairoWinter);

    // Orders 9000 + 5000 + 3000 = 17000 on subtotals 18000 less 1000 discount; refunds 1500.
    // Cost: latte 1000 + 400, tea 200, the rest 0 = 1600, less 500 back in stock = 1100; the
    // 500 leaves the day of its return, 2 March.
    // Net profit 15500 - 1100 - (6000 + 5000 + 450 + 350) = 2600.
    const json want = json::parse(fmt::format(R"({{
        "from": "2026-03-01", "to": "2026-03-03",
        "ordersCount": 3, "grossSalesCents": 18000, "discountsCents": 1000,
        "refundsCents": 1500, "netSalesCents": 15500, "averageTicketCents": 5666,
        "cogsCents": 1100, "grossProfitCents": 14400, "wasteCents": 450,
        "stocktakeShortageCents": 350, "expensesCents": 6000, "payrollCents": 5000,
        "netProfitCents": 2600,
        "expensesByCategory": [
            {{"key": "إيجار", "label": "إيجار", "orders": 1, "amountCents": 5000}},
            {{"key": "كهرباء", "label": "كهرباء", "orders": 2, "amountCents": 1000}}],
        "byDay": [
            {{"date": "2026-03-01", "orders": 2, "netSalesCents": 14000, "cogsCents": 1200}},
            {{"date": "2026-03-02", "orders": 0, "netSalesCents": -1500, "cogsCents": -500}},
            {{"date": "2026-03-03", "orders": 1, "netSalesCents": 3000, "cogsCents": 400}}],
        "byChannel": [
            {{"key": "COUNTER", "label": "الكاشير", "orders": 1, "amountCents": 9000}},
            {{"key": "TABLE_QR", "label": "QR الترابيزة", "orders": 1, "amountCents": 5000}},
            {{"key": "ONLINE", "label": "أونلاين", "orders": 1, "amountCents": 3000}}],
        "byPayment": [
            {{"key": "CASH", "label": "كاش", "orders": 1, "amountCents": 5000}},
            {{"key": "INSTAPAY", "label": "إنستاباي", "orders": 1, "amountCents": 5000}},
            {{"key": "CREDIT_CARD", "label": "فيزا", "orders": 1, "amountCents": 4000}},
            {{"key": "ONLINE_PAID", "label": "مدفوع أونلاين", "orders": 1, "amountCents": 3000}}],
        "byCashier": [
            {{"key": "Full c1", "label": "Full c1", "orders": 1, "amountCents": 9000}},
            {{"key": "Full c2", "label": "Full c2", "orders": 1, "amountCents": 5000}},
            {{"key": "—", "label": "—", "orders": 1, "amountCents": 3000}}],
        "products": [
            {{"productId": {0}, "name": "Latte", "category": "Drinks", "quantity": 3,
              "salesCents": 9000, "costCents": 1400, "profitCents": 7600, "hasCost": true,
              "menuClass": ""}},
            {{"productId": {1}, "name": "Tea", "category": "Drinks", "quantity": 1,
              "salesCents": 3000, "costCents": 200, "profitCents": 2800, "hasCost": true,
              "menuClass": ""}},
            {{"productId": {2}, "name": "Cake", "category": "Food", "quantity": 1,
              "salesCents": 2000, "costCents": 0, "profitCents": 2000, "hasCost": false,
              "menuClass": ""}},
            {{"productId": {3}, "name": "Water", "category": "Drinks", "quantity": 2,
              "salesCents": 2000, "costCents": 0, "profitCents": 2000, "hasCost": false,
              "menuClass": ""}},
            {{"productId": 999, "name": "#999", "category": "", "quantity": 1,
              "salesCents": 1000, "costCents": 0, "profitCents": 1000, "hasCost": false,
              "menuClass": ""}}],
        "productsWithoutCost": 3,
        "shifts": [
            {{"shiftId": {4}, "cashier": "Full c1", "openedAt": "2026-02-27 06:00:00",
              "closedAt": "2026-03-01 08:00:00", "openingCashCents": 10000,
              "expectedCashCents": 50000, "actualCashCents": 49000, "varianceCents": -1000,
              "floatKeptCents": 10000, "handedOverCents": 39000}},
            {{"shiftId": {5}, "cashier": "Full c2", "openedAt": "2026-03-02 08:00:00",
              "closedAt": "2026-03-02T18:00:00+00:00", "openingCashCents": 0,
              "expectedCashCents": 20000, "actualCashCents": 20500, "varianceCents": 500,
              "floatKeptCents": 0, "handedOverCents": 20500}}],
        "purchasesReceivedCents": 10000, "supplierPaymentsCents": 2500
    }})",
                                              latte, tea, cake, water, s1, s2));
    // The report is compared as JSON, so a field name that changes fails as surely as a wrong
    // figure. The 24 hour rows are taken out first and checked on their own, which keeps the
    // expected text to rows that differ.
    json got = report;
    const auto hours = got["byHour"];
    got.erase("byHour");
    EXPECT_EQ(got, want);

    // Local hours 0, 12 and 23; the rest empty.
    ASSERT_EQ(hours.size(), 24u);
    for (int h = 0; h < 24; ++h) {
        // The orders at 22:30, 10:15 and 21:30 UTC fall at 00:30, 12:15 and 23:30 local. An hour
        // without orders still has its row, with zeros.
        const std::int64_t amount = h == 0 ? 9000 : h == 12 ? 5000 : h == 23 ? 3000 : 0;
        EXPECT_EQ(hours[h]["key"], std::to_string(h));
        EXPECT_EQ(hours[h]["orders"], amount > 0 ? 1 : 0) << h;
        EXPECT_EQ(hours[h]["amountCents"], amount) << h;
    }
    // Labels follow the twelve-hour clock, so hours 0 and 12 both read 12 and differ only in the
    // half-day mark, and 13 reads 1.
    EXPECT_EQ(hours[0]["label"], "12 ص");
    EXPECT_EQ(hours[11]["label"], "11 ص");
    EXPECT_EQ(hours[12]["label"], "12 م");
    EXPECT_EQ(hours[13]["label"], "1 م");

    // The report service adds the menu classes: threshold 0.7 × 4 / 2 = 1.4 units, average
    // unit profit 10400 / 4 = 2600.
    const auto classified =
        reports::profit_report(*conn, caller(owner), "2026-03-01", "2026-03-03", kCairoWinter);
    // Latte sold 3 units, above 1.4, but earns 7600 / 3, about 2533 each, below 2600. Tea sold 1
    // unit, below 1.4, yet earns 2800. Cake has no cost, so it gets no class and its sales are
    // left out of both averages.
    EXPECT_EQ(classified.products[0].menu_class, "PLOWHORSE");
    EXPECT_EQ(classified.products[1].menu_class, "PUZZLE");
    EXPECT_EQ(classified.products[2].menu_class, "");
}

// A return takes its refund and the cost of what went back to stock off the day it was made,
// so each day row gives the cost and gross profit the statement gives that day, and the rows
// of a period add up to its statement, on the screen and in the CSV.
TEST_F(ProfitReport, TheDayRowsAddUpToTheStatementOverDaysWithReturns) {
    const auto croissant = product("Croissant", food, 1500);
    const auto latte = product("Latte", drinks, 900);
    struct Sale {
        const char* at;  // UTC; local days at UTC+2
        std::int64_t product_id;
        std::int64_t quantity;
        std::int64_t total;
    };
    // The order of this list matters: the movements and refunds below pick their orders by index,
    // 0 to 2.
    const std::vector<Sale> sales{
        {"2026-05-09 22:30:00", croissant, 2, 8000},   // local 10 May
        {"2026-05-10 12:00:00", latte, 1, 4500},       // 10 May
        {"2026-05-11 08:00:00", croissant, 3, 12000},  // 11 May
        {"2026-05-13 21:00:00", latte, 2, 9000},       // 13 May, 23:00 local
    };
    std::vector<std::int64_t> orders;
    // Each sale becomes an order of one line without a discount, so the order's total and its line
    // total agree.
    for (const auto& sale : sales) {
        orders.push_back(order({sale.at, "COUNTER", c1, sale.total}));
        line(orders.back(), sale.product_id, sale.quantity, sale.total);
    }
    // The latte's sale recorded what it consumed, which its cost is.
    material_move("SALE_CONSUMPTION", -30, -700, "ORDER", std::to_string(orders[1]),
                  "2026-05-10 12:00:00", latte);
    // Every refund row names a shift. This one stays open, so it serves only as that reference.
    const auto s =
        shift(c1, "2026-05-09 20:00:00", "", "OPEN", 0, std::nullopt, std::nullopt, std::nullopt);
    // 11 May: one croissant of the 10th back, 40.00 refunded, 15.00 back in stock.
    refund(orders[0], s, 4000, "2026-05-11 09:00:00");
    product_move(croissant, "RETURN", 1, 1500, "INVOICE_RETURN", "1", "2026-05-11 09:00:00");
    // 12 May, a day without sales: a latte's raw materials back, 3.00.
    refund(orders[1], s, 4500, "2026-05-12 07:00:00");
    material_move("RETURN", 30, 300, "INVOICE_RETURN", "2", "2026-05-12 07:00:00");
    // 13 May, just before local midnight: both kinds on one day.
    refund(orders[2], s, 8000, "2026-05-13 21:30:00");
    product_move(croissant, "RETURN", 2, 1500, "INVOICE_RETURN", "3", "2026-05-13 21:30:00");
    material_move("RETURN", 10, 100, "INVOICE_RETURN", "4", "2026-05-13 21:30:00");
    // Local 14 May, outside the period.
    product_move(croissant, "RETURN", 1, 1500, "INVOICE_RETURN", "5", "2026-05-13 22:00:00");

    const auto report = build_profit_report(*conn, "2026-05-10", "2026-05-13", kCairoWinter);
    struct Day {
        std::string date;
        std::int64_t net;
        std::int64_t cost;
    };
    // Costs: 10 May 2 × 1500 + 700; 11 May 3 × 1500 less 1500; 12 May 0 less 300; 13 May
    // 2 × 900 less 3000 and 100.
    const std::vector<Day> want{{"2026-05-10", 12500, 3700},
                                {"2026-05-11", 8000, 3000},
                                {"2026-05-12", -4500, -300},
                                {"2026-05-13", 1000, -1300}};
    // The loop reads both lists by index, so the case has to stop here if the lengths differ.
    ASSERT_EQ(report.by_day.size(), want.size());
    std::int64_t cost = 0;
    std::int64_t net = 0;
    std::int64_t gross = 0;
    for (std::size_t d = 0; d < want.size(); ++d) {
        const auto& row = report.by_day[d];
        SCOPED_TRACE(row.date);
        EXPECT_EQ(row.date, want[d].date);
        EXPECT_EQ(row.net_sales_cents, want[d].net);
        EXPECT_EQ(row.cogs_cents, want[d].cost);
        cost += row.cogs_cents;
        net += row.net_sales_cents;
        // Gross profit is summed from the rows themselves, so that it can be held against the
        // statement's own figure after the loop.
        gross += row.net_sales_cents - row.cogs_cents;
        // The day alone: its statement, its row and the period's row give one cost.
        const auto alone = build_profit_report(*conn, row.date, row.date, kCairoWinter);
        ASSERT_EQ(alone.by_day.size(), 1u);
        // A day read alone must equal the same day within the longer period in every field,
        // including 12 May, which has refunds but no sales.
        EXPECT_EQ(alone.by_day[0], row);
        EXPECT_EQ(alone.cogs_cents, row.cogs_cents);
        EXPECT_EQ(alone.gross_profit_cents, row.net_sales_cents - row.cogs_cents);
    }
    // 3700 + 3000 - 300 - 1300 = 5100. The last two days are negative because more cost came back
    // than was sold, and neither is cut off at 0.
    EXPECT_EQ(report.cogs_cents, 5100);
    EXPECT_EQ(cost, report.cogs_cents);
    EXPECT_EQ(net, report.net_sales_cents);
    EXPECT_EQ(gross, report.gross_profit_cents);
    // This function takes UTC times rather than local dates, and the end is exclusive: the return
    // stored at exactly 22:00:00 on 13 May would otherwise add another 1500.
    EXPECT_EQ(reports::returns_inventory_value(*conn, "2026-05-09 22:00:00", "2026-05-13 22:00:00"),
              1500 + 300 + 3000 + 100);

    // The CSV's day table holds the same rows.
    const auto csv = reports::render_profit_csv(report);
    const std::string header = "\nاليوم,الطلبات,صافي المبيعات,التكلفة\n";
    const auto at = csv.find(header);
    ASSERT_NE(at, std::string::npos);
    // The table ends at the first blank line. The end found is the newline of its last row, so
    // taking one character more keeps that newline in the compared text. Amounts are written in
    // whole units with two decimals, -4500 cents as -45.00.
    const auto end = csv.find("\n\n", at + header.size());
    EXPECT_EQ(csv.substr(at + header.size(), end + 1 - at - header.size()),
              "2026-05-10,2,125.00,37.00\n"
              "2026-05-11,1,80.00,30.00\n"
              "2026-05-12,0,-45.00,-3.00\n"
              "2026-05-13,1,10.00,-13.00\n");
}

// The only order is from January and its refund from March, so the March report has a refund with
// nothing sold. The offset of 0 makes local days and UTC days the same.
TEST_F(ProfitReport, APeriodWithoutOrdersStillHasItsDaysHoursAndRefunds) {
    const auto o = order({"2026-01-15 10:00:00", "COUNTER", c1, 5000});
    const auto s =
        shift(c1, "2026-01-15 08:00:00", "", "OPEN", 0, std::nullopt, std::nullopt, std::nullopt);
    refund(o, s, 700, "2026-03-01 10:00:00");

    const auto one_day = build_profit_report(*conn, "2026-03-01", "2026-03-01", 0);
    EXPECT_EQ(one_day.orders_count, 0);
    // With no orders there is nothing to divide by, and the average is reported as 0.
    EXPECT_EQ(one_day.average_ticket_cents, 0);
    EXPECT_EQ(one_day.net_sales_cents, -700);
    ASSERT_EQ(one_day.by_day.size(), 1u);
    EXPECT_EQ(one_day.by_day[0].net_sales_cents, -700);
    // Days and hours are filled in whether or not anything was sold; the breakdowns below hold
    // only what occurred and stay empty.
    EXPECT_EQ(one_day.by_hour.size(), 24u);
    EXPECT_TRUE(one_day.by_channel.empty());
    EXPECT_TRUE(one_day.by_payment.empty());
    EXPECT_TRUE(one_day.by_cashier.empty());
    EXPECT_TRUE(one_day.products.empty());
    EXPECT_EQ(one_day.net_profit_cents, -700);

    // Both dates are included: the 366 days of the leap year 2024 and 1 January 2025 make 367.
    // January and 28 days of February take indexes 0 to 58, which puts 29 February at 59.
    const auto year = build_profit_report(*conn, "2024-01-01", "2025-01-01", 0);
    ASSERT_EQ(year.by_day.size(), 367u);
    EXPECT_EQ(year.by_day.front().date, "2024-01-01");
    EXPECT_EQ(year.by_day[59].date, "2024-02-29");
    EXPECT_EQ(year.by_day.back().date, "2025-01-01");
}

// A period of some months is read in stretches side by side: whatever stretch an order falls
// in, and on whichever side of a local midnight where stretches meet, the period's figures are
// those of its days added up.
TEST_F(ProfitReport, ALongPeriodAddsUpToItsDays) {
    const auto tea = product("Tea", drinks, 300);
    const auto cake = product("Cake", food, 900);
    // Seconds after local midnight starting 1 January 2025 (UTC+2) as a stored time; every
    // seventh in the counter's form.
    const auto at = [&](std::int64_t seconds, bool counter_form) {
        // SQLite does the date arithmetic. The base is local midnight of 1 January in UTC, so
        // "+104400 seconds", which is 29 hours, gives 2025-01-02 03:00:00, or 05:00 local.
        return *db::query_value<std::string>(
            *conn, "SELECT strftime(?1, '2024-12-31 22:00:00', ?2)",
            counter_form ? "%Y-%m-%dT%H:%M:%S+00:00" : "%Y-%m-%d %H:%M:%S",
            fmt::format("+{} seconds", seconds));
    };
    std::vector<std::int64_t> moments;
    // One order every 29 hours over 120 days makes 100. Each step moves the local hour on by five,
    // and as 5 and 24 share no factor, every hour of the day is reached.
    for (std::int64_t i = 0; i * 29 * 3600 < 120 * 86400; ++i) moments.push_back(i * 29 * 3600);
    // Eight more orders sit on either side of four local midnights, one in the last second of a
    // day and one in the first of the next. They are stored after the others, so the order ids do
    // not follow the times.
    for (const std::int64_t day : {30, 40, 60, 90}) {
        moments.push_back(day * 86400 - 1);
        moments.push_back(day * 86400);
    }
    // The remainders of i vary channel, cashier, method, discount, tenders and movements
    // independently enough to mix the cases, while every run stores the same rows.
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const char* channels[] = {"COUNTER", "TABLE_QR", "ONLINE"};
        const char* methods[] = {"CASH", "CREDIT_CARD", "INSTAPAY"};
        const std::optional<std::int64_t> cashiers[] = {c1, c2, std::nullopt};
        const auto subtotal = 2000 + static_cast<std::int64_t>(i) * 10;
        const auto discount = static_cast<std::int64_t>(i % 4) * 50;
        const auto time = at(moments[i], i % 7 == 0);
        const auto o = order({time.c_str(), channels[i % 3], cashiers[i % 3], subtotal, discount,
                              methods[(i / 3) % 3]});
        // Tenders come in three shapes: split in two, absent when i is a multiple of 5, or single.
        // A single tender may differ from the order's method: for i = 3 the order says CREDIT_CARD
        // and the tender CASH. The smallest total is 1880, at i = 3, so the card part of a split
        // is always positive.
        if (i % 5 == 1) {
            pay(o, "CASH", 1000);
            pay(o, "CREDIT_CARD", subtotal - discount - 1000);
        } else if (i % 5 != 0) {
            pay(o, methods[i % 3], subtotal - discount);
        }
        // Tea appears on two lines of the same order, so its consumption, stored per order and
        // product, must be charged once and not once for each line.
        line(o, tea, 1 + static_cast<std::int64_t>(i % 2), 600);
        line(o, tea, 1, 300);
        // The cake line takes what the tea lines leave, so that on even i the three lines add up
        // to the order's total.
        if (i % 2 == 0) line(o, cake, 1, subtotal - discount - 900);
        // Every third order records two tea consumptions, worth 140 together at i = 0; the others
        // fall back to 300 a unit. Movements and cost prices are thus mixed across the whole
        // period.
        if (i % 3 == 0) {
            material_move("SALE_CONSUMPTION", -10, -(100 + static_cast<std::int64_t>(i)), "ORDER",
                          std::to_string(o), time.c_str(), tea);
            material_move("SALE_CONSUMPTION", -5, -40, "ORDER", std::to_string(o), time.c_str(),
                          tea);
        }
        // A multiple of 4 is even, so the order has a cake line for this movement to cost, at 800
        // instead of the price of 900.
        if (i % 4 == 0)
            product_move(cake, "SALE", -1, 800, "ORDER", std::to_string(o), time.c_str());
    }

    const auto period = build_profit_report(*conn, "2025-01-01", "2025-04-30", kCairoWinter);
    // Every stored moment must fall inside the period, 108 orders in all; the comparison with the
    // single days would mean little if some were lost from both sides.
    ASSERT_EQ(period.orders_count, static_cast<std::int64_t>(moments.size()));
    ASSERT_EQ(period.by_day.size(), 120u);

    // The comparison operator is needed because whole maps of these are compared below.
    struct Sums {
        std::int64_t orders = 0;
        std::int64_t amount = 0;
        bool operator==(const Sums&) const = default;
    };
    using Rows = std::map<std::string, Sums>;
    // Keying by name drops the sort order, which depends on the amounts and so differs between a
    // day and the period.
    const auto rows = [](const std::vector<reports::ReportBreakdownRowDto>& list) {
        Rows out;
        for (const auto& r : list) out[r.key] = {r.orders, r.amount_cents};
        return out;
    };
    const auto add = [](Rows& into, const Rows& from) {
        for (const auto& [key, sums] : from) {
            into[key].orders += sums.orders;
            into[key].amount += sums.amount;
        }
    };
    // Only the totals of this report are used, as running sums of the single days.
    reports::ProfitReportDto days;
    Rows channels, payments, cashiers, hours;
    std::map<std::int64_t, std::vector<std::int64_t>> products;
    for (const auto& row : period.by_day) {
        const auto day = build_profit_report(*conn, row.date, row.date, kCairoWinter);
        ASSERT_EQ(day.by_day.size(), 1u);
        // The whole row is compared, so an order put on the wrong side of a midnight shows up on
        // both days it touches.
        EXPECT_EQ(row, day.by_day[0]);
        days.orders_count += day.orders_count;
        days.gross_sales_cents += day.gross_sales_cents;
        days.discounts_cents += day.discounts_cents;
        days.net_sales_cents += day.net_sales_cents;
        days.cogs_cents += day.cogs_cents;
        add(channels, rows(day.by_channel));
        add(payments, rows(day.by_payment));
        add(cashiers, rows(day.by_cashier));
        add(hours, rows(day.by_hour));
        for (const auto& p : day.products) {
            // A product seen for the first time gets an empty vector, and the resize fills it with
            // zeros; on later days it changes nothing. The slots are quantity, sales and cost.
            auto& sums = products[p.product_id];
            sums.resize(3);
            sums[0] += p.quantity;
            sums[1] += p.sales_cents;
            sums[2] += p.cost_cents;
        }
    }
    EXPECT_EQ(period.orders_count, days.orders_count);
    EXPECT_EQ(period.gross_sales_cents, days.gross_sales_cents);
    EXPECT_EQ(period.discounts_cents, days.discounts_cents);
    EXPECT_EQ(period.net_sales_cents, days.net_sales_cents);
    EXPECT_EQ(period.cogs_cents, days.cogs_cents);
    EXPECT_EQ(rows(period.by_channel), channels);
    EXPECT_EQ(rows(period.by_payment), payments);
    EXPECT_EQ(rows(period.by_cashier), cashiers);
    EXPECT_EQ(rows(period.by_hour), hours);
    std::map<std::int64_t, std::vector<std::int64_t>> period_products;
    for (const auto& p : period.products) {
        period_products[p.product_id] = {p.quantity, p.sales_cents, p.cost_cents};
    }
    EXPECT_EQ(period_products, products);
    EXPECT_EQ(period.products.size(), 2u);

    // Inside a write transaction the stretches are not read beside it: its own order counts.
    {
        db::Transaction tx(*conn);
        order({"2025-04-29 10:00:00", "COUNTER", c1, 5000});
        // Rows not yet committed are visible to the connection that wrote them, so the count is
        // one higher only if the whole period is read through this one.
        EXPECT_EQ(build_profit_report(*conn, "2025-01-01", "2025-04-30", kCairoWinter).orders_count,
                  period.orders_count + 1);
    }
    // A total beyond 64 bits in a late stretch fails the report as in a short one.
    line(order({"2025-04-29 10:00:00", "COUNTER", c1, 100}), product("Gold", food, INT64_MAX / 2),
         3, 100);
    // Three pieces at INT64_MAX / 2 each exceed 64 bits. The order lies on the last but one day of
    // the period, so the failure has to reach the caller from the end of the range.
    EXPECT_EQ(test_support::error_kind(
                  [&] { build_profit_report(*conn, "2025-01-01", "2025-04-30", kCairoWinter); }),
              core::AppError::Kind::DamagedStoredRow);
}

// What hangs on the orders is read by ranges of order ids: an order in such a range that is not
// one of the period's (cancelled, or of another day) counts nowhere, the orders' ids need not
// follow their times, and a movement counts for the order whose id its reference spells
// exactly. West of UTC, the local day runs from 05:00 to 05:00 UTC.
TEST_F(ProfitReport, CountsWhatHangsOnThePeriodsOwnOrdersAlone) {
    // Five hours behind UTC: local 1 March runs from 05:00 UTC on 1 March up to, but not
    // including, 05:00 on 2 March.
    constexpr std::int32_t kNewYorkWinter = -18000;
    const auto tea = product("Tea", drinks, 300);
    // Writes a line together with both kinds of consumption. They add up to 100 + 70 = 170 for the
    // order and replace the cost price of 300, whatever the quantity.
    const auto sale = [&](std::int64_t order_id, std::int64_t quantity, std::int64_t total,
                          const char* at) {
        line(order_id, tea, quantity, total);
        material_move("SALE_CONSUMPTION", -10, -100, "ORDER", std::to_string(order_id), at, tea);
        product_move(tea, "SALE", -1, 70, "ORDER", std::to_string(order_id), at);
    };
    // Local midnight starting 1 March: hour 0, tendered in cash, consumption 100 + 70.
    const auto first = order({"2026-03-01 05:00:00", "COUNTER", c1, 600});
    pay(first, "CASH", 600);
    sale(first, 1, 600, "2026-03-01 05:00:00");
    // Between the period's orders by id: a cancelled sale and a second before the period.
    const auto cancelled =
        order({"2026-03-01 10:00:00", "COUNTER", c1, 5000, 0, "CASH", "CANCELLED"});
    // No CREDIT_CARD row is expected in the breakdown below, so this tender or the next one being
    // counted would show at once.
    pay(cancelled, "CREDIT_CARD", 5000);
    sale(cancelled, 5, 5000, "2026-03-01 10:00:00");
    const auto before = order({"2026-03-01 04:59:59", "COUNTER", c1, 4000});
    pay(before, "CREDIT_CARD", 4000);
    sale(before, 4, 4000, "2026-03-01 04:59:59");
    // The last second of the local day in the counter's form, with a fraction; its movements
    // name it as "0<id>" and " <id>", which are not its id: the cost price, 2 × 300.
    const auto last = order({"2026-03-02T04:59:59.900+00:00", "TABLE_QR", c2, 1200, 0, "WALLET"});
    line(last, tea, 2, 1200);
    // The order says WALLET but was tendered as INSTAPAY, and the tender decides.
    pay(last, "INSTAPAY", 1200);
    material_move("SALE_CONSUMPTION", -10, -999, "ORDER", "0" + std::to_string(last),
                  "2026-03-02 04:59:59", tea);
    product_move(tea, "SALE", -1, 999, "ORDER", " " + std::to_string(last), "2026-03-02 04:59:59");
    // Far on by id, so read apart from the others: no tender, so its own method counts.
    for (int i = 0; i < 20; ++i) {
        // These cancelled orders only use up ids, leaving a gap between the period's earlier
        // orders and the next one.
        order({"2026-03-01 12:00:00", "COUNTER", c1, 100, 0, "CASH", "CANCELLED"});
    }
    const auto apart = order({"2026-03-01 12:00:00", "ONLINE", std::nullopt, 600, 0, "WALLET"});
    sale(apart, 1, 600, "2026-03-01 12:00:00");

    const auto report = build_profit_report(*conn, "2026-03-01", "2026-03-01", kNewYorkWinter);
    EXPECT_EQ(report.orders_count, 3);
    EXPECT_EQ(report.gross_sales_cents, 2400);
    // Only the middle order falls back to the cost price, 2 × 300 = 600; the other two cost 170
    // each, 940 in all.
    EXPECT_EQ(report.cogs_cents, 170 + 600 + 170);
    ASSERT_EQ(report.by_day.size(), 1u);
    EXPECT_EQ(report.by_day[0], (reports::ReportDayRowDto{"2026-03-01", 3, 2400, 940}));
    const auto hour = [&](int h) {
        return std::pair{report.by_hour[h].orders, report.by_hour[h].amount_cents};
    };
    // The orders at 05:00:00, 12:00:00 and 04:59:59.900 UTC fall in local hours 0, 7 and 23. The
    // fraction must not push the last one into the next day.
    EXPECT_EQ(hour(0), std::pair(std::int64_t{1}, std::int64_t{600}));
    EXPECT_EQ(hour(7), std::pair(std::int64_t{1}, std::int64_t{600}));
    EXPECT_EQ(hour(23), std::pair(std::int64_t{1}, std::int64_t{1200}));
    // Larger amounts come first, and the two rows of 600 are in order of their keys.
    const std::vector<reports::ReportBreakdownRowDto> payments{{"INSTAPAY", "إنستاباي", 1, 1200},
                                                               {"CASH", "كاش", 1, 600},
                                                               {"WALLET", "فودافون كاش", 1, 600}};
    EXPECT_EQ(report.by_payment, payments);
    ASSERT_EQ(report.products.size(), 1u);
    // Quantities 1 + 2 + 1 = 4, and 2400 - 940 leaves a profit of 1460.
    EXPECT_EQ(report.products[0],
              (ProductProfitRowDto{tea, "Tea", "Drinks", 4, 2400, 940, 1460, true, ""}));
}

// The order of the dates is checked by build_profit_report itself. The right to see the screen is
// checked in profit_report, which takes the caller, so code that calls the builder directly gets
// no such check.
TEST_F(ProfitReport, RefusesAPeriodBeforeReadingAndARoleWithoutTheScreen) {
    EXPECT_EQ(test_support::error_text(
                  [&] { build_profit_report(*conn, "2026-03-02", "2026-03-01", 0); }),
              "تاريخ النهاية قبل تاريخ البداية.");
    const auto cashier = caller_with_screens(c1, {"POS"});
    EXPECT_EQ(test_support::error_kind(
                  [&] { reports::profit_report(*conn, cashier, "2026-03-01", "2026-03-01", 0); }),
              core::AppError::Kind::AccessDenied);
    // A manager holding the REPORTS screen passes even though the period has no orders.
    const auto manager = caller_with_screens(add_user("m", "MANAGER"), {"REPORTS"});
    EXPECT_NO_THROW(reports::profit_report(*conn, manager, "2026-03-01", "2026-03-01", 0));
}

// The sale has no consumption, so its cost is 3 × INT64_MAX / 2, beyond 64 bits. The message must
// name the product whose cost price is to be corrected, not the order or its line.
TEST_F(ProfitReport, RefusesATotalBeyondSixtyFourBits) {
    const auto latte = product("Latte", drinks, INT64_MAX / 2);
    const auto o = order({"2026-03-01 10:00:00", "COUNTER", c1, 100});
    line(o, latte, 3, 100);
    EXPECT_EQ(test_support::error_text(
                  [&] { build_profit_report(*conn, "2026-03-01", "2026-03-01", 0); }),
              fmt::format("Stored row cannot be totalled: Profit report total exceeds i64 "
                          "bounds; correct products row {} (cost_price_cents times the quantity "
                          "sold)",
                          latte));
}

// Rows written straight into the file, as a file kept from before the input had bounds may
// hold them: each keeps its own month from being totalled and names the row to correct, and
// the month before reads as it did.
TEST_F(ProfitReport, AStoredRowBeyondBoundsRefusesItsMonthAloneNamingTheRow) {
    const auto tea = product("Tea", drinks, 100);
    const auto feb = order({"2026-02-10 10:00:00", "COUNTER", c1, 500});
    line(feb, tea, 1, 500);
    product_move(tea, "WASTE_SPOILED", -2, 100, "MANUAL_ADJUSTMENT", "w", "2026-02-11 10:00:00");
    expense("إيجار", 5000, "2026-02-12 09:00:00");
    // Taken before any bad row exists, this is the baseline each case compares against.
    const auto february = build_profit_report(*conn, "2026-02-01", "2026-02-28", 0);
    const auto sold = order({"2026-03-05 10:00:00", "COUNTER", c1, 700});
    line(sold, tea, 1, 700);
    const auto s1 =
        shift(c1, "2026-03-05 06:00:00", "", "OPEN", 0, std::nullopt, std::nullopt, std::nullopt);

    // The first whole number a double cannot hold, so any arithmetic done in reals would lose a
    // piece. Times the unit cost of 1500 it is about 1.35e19, past the 64-bit limit of about
    // 9.22e18.
    constexpr std::int64_t kPieces = 9007199254740993;  // 2^53 + 1
    // This is 2^62: one such amount fits, and two make 2^63, one more than the largest value.
    constexpr std::int64_t kHalf = INT64_MAX / 2 + 1;   // two of these overflow
    constexpr auto at = "2026-03-06 09:00:00";
    const auto last = [&] { return conn->last_insert_rowid(); };
    // Each case writes its rows when called and returns the id the message has to name; table and
    // term are the other parts of that message.
    struct Case {
        const char* what;
        const char* table;
        const char* term;
        std::function<std::int64_t()> write;  // the id of the row to be named
    };
    const Case cases[] = {
        {"a waste of 2^53 + 1 pieces and its reversal", "inventory_movements",
         "-quantity_delta * unit_cost_cents",
         [&] {
             // The two rows would cancel to zero, but the first already leaves the bounds by
             // itself. They are equal in size, and the first listed is the one named.
             product_move(tea, "WASTE_SPOILED", kPieces, 1500, "MANUAL_ADJUSTMENT", "w", at);
             const auto first = last();
             product_move(tea, "WASTE_SPOILED", -kPieces, 1500, "MANUAL_ADJUSTMENT", "w", at);
             return first;
         }},
        {"a material waste costed as a real beyond 64 bits", "raw_material_movements",
         "ABS(total_cost_cents)",
         [&] {
             // The writer takes only integers, so the row is stored with 0 and then updated to a
             // real. An UPDATE leaves the last insert id alone, so last() still names this row.
             material_move("WASTE", -5, 0, "MANUAL_ADJUSTMENT", "w", at);
             db::run(*conn, "UPDATE raw_material_movements SET total_cost_cents = ?1 WHERE id = ?2",
                     1e19, last());
             return last();
         }},
        {"a material waste of the least integer", "raw_material_movements", "ABS(total_cost_cents)",
         [&] {
             // The least integer has no positive counterpart in 64 bits, and SQLite's ABS raises
             // an error on it.
             material_move("WASTE", -5, INT64_MIN, "MANUAL_ADJUSTMENT", "w", at);
             return last();
         }},
        {"two stocktake shortages past 64 bits together", "inventory_movements",
         "-quantity_delta * unit_cost_cents",
         [&] {
             product_move(tea, "STOCKTAKE_ADJUSTMENT", -1, kHalf, "STOCKTAKE", "1", at);
             const auto first = last();
             product_move(tea, "STOCKTAKE_ADJUSTMENT", -1, kHalf, "STOCKTAKE", "1", at);
             return first;
         }},
        {"a payroll of the largest net and an advance", "payroll_payments",
         "net_cents + advances_cents",
         [&] {
             // INT64_MAX plus the advance of 1 is one too many, though each column fits by itself.
             payroll(c2, "2026-02", INT64_MAX, 1, "2026-03-06T09:00:00Z");
             return last();
         }},
        {"two expenses of one category past 64 bits together", "operational_expenses",
         "amount_cents",
         [&] {
             expense("إيجار", kHalf, at);
             const auto first = last();
             expense("إيجار", kHalf, at);
             return first;
         }},
        {"two refunds of one day past 64 bits together", "returns", "total_refunded_cents",
         [&] {
             refund(sold, s1, kHalf, at);
             const auto first = last();
             refund(sold, s1, kHalf, at);
             return first;
         }},
        {"the consumption of a sale costed as a real", "raw_material_movements",
         "ABS(total_cost_cents)",
         [&] {
             // The movement is tied to the March sale, so it is reached through that order's cost
             // and not through the waste totals.
             material_move("SALE_CONSUMPTION", -5, 0, "ORDER", std::to_string(sold),
                           "2026-03-05 10:00:00", tea);
             db::run(*conn, "UPDATE raw_material_movements SET total_cost_cents = ?1 WHERE id = ?2",
                     -1e19, last());
             return last();
         }},
        {"a closed shift whose variance leaves 64 bits", "shifts",
         "closing_cash_actual_cents - expected_cash_cents",
         [&] { return shift(c1, at, at, "CLOSED", 0, INT64_MIN, 1, 0); }},
        // Each total fits alone: the row named is the largest term of the two, the first
        // listed among equals. The product waste stays for the rows after it.
        {"a material and a product waste that pass 64 bits together", "raw_material_movements",
         "ABS(total_cost_cents)",
         [&] {
             // The product waste is written first, and the id returned is the material movement's,
             // as the message names that table on a tie.
             product_move(tea, "WASTE_SPOILED", -1, kHalf, "MANUAL_ADJUSTMENT", "w", at);
             material_move("WASTE", -5, kHalf, "MANUAL_ADJUSTMENT", "w", at);
             return last();
         }},
    };
    for (const auto& c : cases) {
        // The cases share one file and run in order, each starting from what the previous one left
        // behind.
        const auto id = c.write();
        EXPECT_EQ(test_support::error_text(
                      [&] { build_profit_report(*conn, "2026-03-01", "2026-03-31", 0); }),
                  fmt::format("Stored row cannot be totalled: Profit report total exceeds i64 "
                              "bounds; correct {} row {} ({})",
                              c.table, id, c.term))
            << c.what;
        EXPECT_EQ(build_profit_report(*conn, "2026-02-01", "2026-02-28", 0), february) << c.what;
        // The id returned is the first written to that table, so deleting from it onwards also
        // removes the second row of a pair. The report succeeding again afterwards shows that
        // those rows alone caused the refusal.
        db::run(*conn, fmt::format("DELETE FROM {} WHERE id >= ?1", c.table), id);
        EXPECT_NO_THROW(build_profit_report(*conn, "2026-03-01", "2026-03-31", 0)) << c.what;
    }
}

// Each total the report names rows of reads the schema as it is: the lookup runs only on a
// damaged file, so a wrong table or column would otherwise hide until the day it is needed.
TEST_F(ProfitReport, EveryTotalThatNamesItsRowsReadsTheSchema) {
    for (const auto& rows : reports::summed_rows()) {
        // Each description takes two parameters, the start and the end of the period.
        const auto bind = [](db::Statement& st) {
            st.bind_all("2026-03-01 00:00:00", "2026-04-01 00:00:00");
        };
        // No stored row is out of bounds, so the look-up finds nothing to name and returns. A
        // wrong table or column would fail when SQLite prepares the statement, even with no rows
        // in range.
        EXPECT_NO_THROW(sums::refuse_stored_row(*conn, {rows}, "t", bind)) << rows.table;
        EXPECT_NO_THROW(sums::stored_total(*conn, rows, "t", "2026-03-01 00:00:00", "2026-04-01"))
            << rows.table;
    }
}

// A total SQLite forms over stored rows and the services read as a plain integer fails with a
// column-type error on a row beyond the bounds: every SUM of the services goes through the
// shared reader, which names the row instead.
TEST(StoredTotals, EverySumOfTheServicesReadsThroughTheSharedReader) {
    for (const auto& f : test_support::source_files("src/application")) {
        // The shared reader is the one place allowed to form the sum itself, so its own files are
        // skipped.
        if (f.text.find("SUM(") == std::string::npos ||
            f.path.find("common/sums.") != std::string::npos)
            continue;
        EXPECT_NE(f.text.find("sums::"), std::string::npos) << f.path;
        // Naming the reader somewhere in the file is not enough: the text of each query_value
        // call, up to its semicolon, is also searched for a SUM read directly.
        for (auto at = f.text.find("query_value<"); at != std::string::npos;
             at = f.text.find("query_value<", at + 1)) {
            const auto call = f.text.substr(at, f.text.find(';', at) - at);
            EXPECT_EQ(call.find("SUM("), std::string::npos) << f.path << ": " << call;
        }
    }
}

// The row descriptions of the services, read from the sources where they are written out as
// texts: their look-ups run only on a damaged file, so a wrong table, column or condition
// would otherwise hide until the day it is needed.
TEST_F(ProfitReport, EveryRowDescriptionOfTheServicesReadsTheSchema) {
    // Splits the text between two braces into exactly three fields. Commas outside quotes separate
    // them, and adjacent literals are joined as the compiler would join them: "a" "b" becomes ab.
    // Any other character outside quotes, apart from spaces, means the description cannot be read
    // from the text, and nothing is returned.
    const auto literal_fields =
        [](std::string_view group) -> std::optional<std::vector<std::string>> {
        // Starting with one empty field gives the text before the first comma somewhere to go.
        std::vector<std::string> fields(1);
        bool quoted = false, any = false;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const char ch = group[i];
            if (quoted) {
                if (ch == '"')
                    quoted = false;
                else
                    fields.back() += ch;
            } else if (ch == '"') {
                quoted = any = true;
            } else if (ch == ',') {
                fields.emplace_back();
            } else if (!std::isspace(static_cast<unsigned char>(ch))) {
                return std::nullopt;  // a macro or a name: not written out here
            }
        }
        // Empty braces have no literal in them, and a group with two or four fields is something
        // other than a description.
        if (!any || fields.size() != 3) return std::nullopt;
        return fields;
    };
    std::size_t checked = 0;
    for (const auto& f : test_support::source_files("src/application")) {
        for (auto at = f.text.find("sums::Rows k"); at != std::string::npos;
             at = f.text.find("sums::Rows k", at + 1)) {
            // The first of these characters after the name tells a definition with braces from a
            // plain declaration or a value assigned some other way; only the braced forms are
            // read.
            const auto open = f.text.find_first_of("{;=", at);
            if (f.text[open] != '{' && f.text.compare(open, 4, "= {") != 0) continue;
            auto from = f.text.find('{', open);
            // The innermost braces: one description, or each of an array's.
            for (std::size_t depth = 0, i = from; i < f.text.size(); ++i) {
                // Each opening brace moves the start, so a closing brace is paired with the latest
                // one. At the outer brace of an array the text still begins at the last element
                // and contains that element's closing brace, which the field reader rejects, so no
                // element is checked twice.
                if (f.text[i] == '{') {
                    ++depth;
                    from = i;
                } else if (f.text[i] == '}') {
                    const auto fields =
                        literal_fields(std::string_view(f.text).substr(from + 1, i - from - 1));
                    // Descriptions with an empty condition are passed over.
                    if (fields && !(*fields)[2].empty()) {
                        const auto& [table, term, where] =
                            std::tie((*fields)[0], (*fields)[1], (*fields)[2]);
                        const auto what = f.path + ": " + table + " " + term;
                        // Ends up as the highest parameter number found in the condition; all
                        // parameters up to it are then bound.
                        int params = 0;
                        for (int n = 1; n <= 9; ++n)
                            if (where.find("?" + std::to_string(n)) != std::string::npos)
                                params = n;
                        const auto bind = [&](db::Statement& st) {
                            // The value 1 is arbitrary: the statement only has to prepare and run,
                            // not find rows.
                            for (int n = 1; n <= params; ++n) st.bind(n, std::int64_t{1});
                        };
                        const sums::Rows rows{table, term, where};
                        EXPECT_NO_THROW(sums::refuse_stored_row(*conn, {rows}, "t", bind)) << what;
                        // The look-up and the total are separate statements built from the same
                        // description, so both have to be accepted by the schema.
                        EXPECT_NO_THROW(conn->cached(sums::total_sql(rows))) << what;
                        ++checked;
                    }
                    if (--depth == 0) break;
                }
            }
        }
    }
    // Without this, a change in how the descriptions are written would leave the scan with nothing
    // to check, and the case would still pass.
    EXPECT_GT(checked, 0u) << "no description found in the sources";
}

// Four costed products: threshold 0.7 × 18 / 4 = 3.15 units, average unit profit 1310 / 18.
TEST(MenuClasses, SplitCostedProductsByPopularityAndUnitProfit) {
    // The defaults leave every other field empty, as only quantity, profit and the cost flag bear
    // on the class.
    auto row = [](std::int64_t quantity, std::int64_t profit, bool has_cost = true) {
        return ProductProfitRowDto{
            .quantity = quantity, .profit_cents = profit, .has_cost = has_cost};
    };
    // Unit profits are 50, 200, 10 and 80 against an average of about 72.8. Selling 10 and 5 units
    // is popular, 2 and 1 is not, so the four land in four different classes. The fifth row has no
    // cost and the last sold nothing; both stay unclassified, and the fifth's 50 units must not
    // raise the threshold.
    std::vector<ProductProfitRowDto> rows{row(10, 500), row(2, 400),           row(1, 10),
                                          row(5, 400),  row(50, 50000, false), row(0, 0)};
    reports::classify_menu(rows);
    EXPECT_EQ(rows[0].menu_class, "PLOWHORSE");
    EXPECT_EQ(rows[1].menu_class, "PUZZLE");
    EXPECT_EQ(rows[2].menu_class, "DOG");
    EXPECT_EQ(rows[3].menu_class, "STAR");
    EXPECT_EQ(rows[4].menu_class, "");
    EXPECT_EQ(rows[5].menu_class, "");

    // A lone product is its own average: 1 unit is above 0.7, and a unit profit of -5 equals the
    // average of -5. Meeting the average counts as high, so even a loss makes it a STAR.
    std::vector<ProductProfitRowDto> single{row(1, -5)};
    reports::classify_menu(single);
    EXPECT_EQ(single[0].menu_class, "STAR");
}

// Each call counts one order, even with a negative amount, so ONLINE ends with 2 orders and 300 -
// 100 = 200. That ties with COUNTER, which comes first by key although it was added later.
TEST(ReportBreakdown, KeepsTheFirstLabelAndSortsByAmountThenKey) {
    reports::Breakdown b;
    reports::add_to_breakdown(b, "ONLINE", "first", 300);
    reports::add_to_breakdown(b, "COUNTER", "c", 200);
    reports::add_to_breakdown(b, "ONLINE", "second", -100);
    reports::add_to_breakdown(b, "TABLE_QR", "t", 50);
    const auto rows = reports::sorted_breakdown(b);
    // The rows are read by index below, so a wrong count has to stop the case here.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (reports::ReportBreakdownRowDto{"COUNTER", "c", 1, 200}));
    EXPECT_EQ(rows[1], (reports::ReportBreakdownRowDto{"ONLINE", "first", 2, 200}));
    EXPECT_EQ(rows[2].key, "TABLE_QR");
}

}  // namespace
