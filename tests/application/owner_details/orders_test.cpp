// The invoices of the owner-details push over one small database of worked cases: the end
// states, the window and `since`, the sale status, the attributions from the audit trail, the
// table label, the masked phone, each record's exact sorted text.
// Zone runs: these cases read or write local days and times.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/owner_details/losses.hpp"
#include "application/owner_details/orders.hpp"
#include "application/owner_details/purchasing.hpp"
#include "application/owner_details/shifts.hpp"
#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

// Shared rows for the owner-details tests: a cashier, a manager, one product, one open shift and
// two tables. The cashier owns the orders and shifts while the manager signs the audit rows, so
// the name in a result shows which source it came from.
class OwnerOrders : public test_support::MigratedFile {
protected:
    OwnerOrders() {
        cashier = add_user("mona", "CASHIER");
        manager = add_user("omar", "MANAGER");
        const auto category = test_support::seed_category(*conn);
        latte = test_support::seed_product(*conn, category, {.name = "لاتيه"});
        shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
        // In a fresh database these rows get IDs 1 and 2, which the tests use directly as
        // table_id. The first has an empty label and the second a real one, to cover both ways of
        // naming a table.
        db::run(*conn,
                "INSERT INTO tables (table_number, display_label, qr_token) VALUES "
                "('5', '', 'q5'), ('6', 'الشباك', 'q6')");
    }

    // The subtotal is fixed at 4000 and the total follows from the discount, so 500 gives 3500.
    // The creation time is also stored as the update time; a test that needs them to differ must
    // update the row. Each order lands on the fixture's shift and cashier.
    std::int64_t order(const std::string& number, const std::string& state,
                       const std::string& created, std::int64_t discount = 0) {
        db::run(*conn,
                "INSERT INTO orders (order_number, cashier_id, shift_id, subtotal_cents, "
                "discount_cents, total_cents, order_status, created_at, updated_at) VALUES "
                "(?1, ?2, ?3, 4000, ?4, 4000 - ?4, ?5, ?6, ?6)",
                number, cashier, shift, discount, state, created);
        return conn->last_insert_rowid();
    }
    // The window is fixed from 1 March up to 3 March in UTC, and 7200 is the local offset in
    // seconds, two hours ahead. Dumping a json object writes its keys sorted, which makes whole
    // records comparable as text.
    std::vector<std::string> texts(const std::optional<std::string>& since = std::nullopt) {
        std::vector<std::string> out;
        for (const auto& o : owner_details::orders(*conn, "2026-03-01 00:00:00",
                                                   "2026-03-03 00:00:00", since, 7200))
            out.push_back(nlohmann::json(o).dump());
        return out;
    }

    std::int64_t cashier = 0, manager = 0, latte = 0, shift = 0;
};

TEST_F(OwnerOrders, WorkedCasesAsSortedTexts) {
    // A discounted counter sale at table 5 (empty label) with a phone and a line; no audit row.
    const auto sale = order("A-1", "COMPLETED", "2026-03-01 22:30:00", 500);
    // The quotes in the name check the escaping in the output. Table 1 has an empty label, so the
    // expected text falls back to a word and the number 5.
    db::run(*conn,
            "UPDATE orders SET table_id = 1, customer_phone = '01012345678', customer_name = "
            "'سارة \"س\"' WHERE id = ?1",
            sale);
    db::run(*conn,
            "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
            "line_total_cents) VALUES (?1, ?2, 2000, 2, 4000)",
            sale, latte);
    db::run(*conn,
            "INSERT INTO payments (order_id, payment_method, amount_cents) VALUES (?1, 'CASH', "
            "3500)",
            sale);
    // A rejected online order: the newest status row does not name the end, an older one does.
    const auto rejected = order("A-2", "REJECTED", "2026-03-02T10:00:00+00:00");
    // The update time of 10:05 differs on purpose from the audit row's 10:01. The expected
    // cancelledAt is 10:01, so the audit trail wins over the order's own time.
    db::run(*conn,
            "UPDATE orders SET rejection_reason = 'نفد', table_id = 2, updated_at = "
            "'2026-03-02 10:05:00' WHERE id = ?1",
            rejected);
    // The manager signs these rows, so cancelledBy is omar although the order belongs to mona. The
    // entity is written in both cases, and the order's ID is stored as text.
    db::run(*conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, 'ORDER_STATUS_CHANGED', 'order', ?2, '{\"to\":\"REJECTED\"}', "
            "'2026-03-02 10:01:00'), (?1, 'ORDER_STATUS_CHANGED', 'ORDER', ?2, '{\"to\":\"X\"}', "
            "'2026-03-02 10:02:00')",
            manager, std::to_string(rejected));
    // A partial return; pending orders and orders outside the window stay out.
    const auto returned = order("A-3", "COMPLETED", "2026-03-02 12:00:00");
    // Refunding 1500 of 4000 makes the sale PARTIALLY_RETURNED. No returned items are recorded,
    // hence the empty items list inside the return.
    db::run(*conn,
            "INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, "
            "refund_method, reason, created_at) VALUES (?1, ?2, ?3, 1500, 'CASH', 'بارد', "
            "'2026-03-02 13:00:00')",
            returned, shift, cashier);
    order("A-4", "PENDING", "2026-03-02 12:00:00");
    // One second before the window starts; the next order sits exactly on its end, which is
    // excluded.
    order("A-5", "COMPLETED", "2026-02-28 23:59:59");
    order("A-6", "COMPLETED", "2026-03-03 00:00:00");

    // Times stay in UTC while date is the local day: 22:30 on the 1st is 00:30 on the 2nd at two
    // hours ahead. With no audit row, the discount of A-1 is credited to its cashier at the
    // creation time. The IDs 1 to 3 rely on the orders being the first ones in the database.
    const std::vector<std::string> expected{
        R"({"cancelReason":null,"cancelledAt":null,"cancelledBy":null,"cashier":"Full mona",)"
        R"("channel":"COUNTER","createdAt":"2026-03-01T22:30:00Z","customerName":"سارة \"س\"",)"
        R"("customerPhone":"010****5678","date":"2026-03-02","discountAt":"2026-03-01T22:30:00Z",)"
        R"("discountBy":"Full mona","discountCents":500,"id":1,"items":[{"lineTotalCents":4000,)"
        R"("modifiers":"","modifiersTotalCents":0,"name":"لاتيه","quantity":2,"unitPriceCents":2000}],)"
        R"("notes":null,"number":"A-1","orderType":"COUNTER","payment":"CASH","payments":[)"
        R"({"amountCents":3500,"method":"CASH"}],"refundedCents":0,"returns":[],"shiftId":1,)"
        R"("status":"PAID","subtotalCents":4000,"table":"ترابيزة 5","totalCents":3500})",
        R"({"cancelReason":"نفد","cancelledAt":"2026-03-02T10:01:00Z","cancelledBy":"Full omar",)"
        R"("cashier":"Full mona","channel":"COUNTER","createdAt":"2026-03-02T10:00:00Z",)"
        R"("customerName":null,"customerPhone":null,"date":"2026-03-02","discountAt":null,)"
        R"("discountBy":null,"discountCents":0,"id":2,"items":[],"notes":null,"number":"A-2",)"
        R"("orderType":"COUNTER","payment":"CASH","payments":[],"refundedCents":0,"returns":[],)"
        R"("shiftId":1,"status":"CANCELLED","subtotalCents":4000,"table":"الشباك","totalCents":4000})",
        R"({"cancelReason":null,"cancelledAt":null,"cancelledBy":null,"cashier":"Full mona",)"
        R"("channel":"COUNTER","createdAt":"2026-03-02T12:00:00Z","customerName":null,)"
        R"("customerPhone":null,"date":"2026-03-02","discountAt":null,"discountBy":null,)"
        R"("discountCents":0,"id":3,"items":[],"notes":null,"number":"A-3","orderType":"COUNTER",)"
        R"("payment":"CASH","payments":[],"refundedCents":1500,"returns":[{"amountCents":1500,)"
        R"("at":"2026-03-02T13:00:00Z","by":"Full mona","id":1,"items":[],"method":"CASH",)"
        R"("reason":"بارد"}],"shiftId":1,"status":"PARTIALLY_RETURNED","subtotalCents":4000,)"
        R"("table":null,"totalCents":4000})",
    };
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(texts(), expected) << "the same bytes twice";

    // Since 12:30 on the 2nd: only the order returned after it.
    const auto since = texts("2026-03-02 12:30:00");
    ASSERT_EQ(since.size(), 1u);
    EXPECT_EQ(since[0], expected[2]);
    db::run(*conn, "UPDATE orders SET updated_at = '2026-03-02 14:00:00' WHERE id = ?1", sale);
    EXPECT_EQ(texts("2026-03-02 12:30:00").size(), 2u) << "an update brings an old order back";

    // The discount's audit row holds a time that cannot be read: no time, not an empty text.
    db::run(*conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, 'DISCOUNT_APPLIED', 'order', ?2, '{}', 'not a time')",
            manager, std::to_string(sale));
    // The first record is still A-1. Its discount now goes to the manager who signed the audit
    // row, even though that row's time is unusable.
    const auto discounted = nlohmann::json::parse(texts().at(0));
    EXPECT_EQ(discounted["discountAt"], nullptr);
    EXPECT_EQ(discounted["discountBy"], "Full omar");
}

TEST_F(OwnerOrders, ShiftsInTheWindowAndStillOpen) {
    // The fixture's shift 1 opened 2026-03-01 08:00 and is open. Shift 2 closed in the window
    // with an audit closer; shift 3 lies outside; shift 4 closed without audit, float kept.
    const auto closed = [&](const std::string& opened, const std::string& closed_at,
                            std::optional<std::int64_t> expected, std::int64_t counted,
                            std::optional<std::int64_t> kept) {
        const auto id = test_support::insert_shift(*conn, {.cashier_id = cashier,
                                                           .status = "CLOSED",
                                                           .opened_at = opened,
                                                           .closed_at = closed_at});
        db::run(*conn,
                "UPDATE shifts SET expected_cash_cents = ?1, closing_cash_actual_cents = ?2, "
                "float_kept_cents = ?3 WHERE id = ?4",
                expected, counted, kept, id);
        return id;
    };
    // The variance is counted minus expected, 10000 - 9800 = 200. No float was kept, so the whole
    // 10000 counts as handed over.
    const auto two =
        closed("2026-02-28 20:00:00", "2026-03-01 02:00:00", 9800, 10000, std::nullopt);
    // Must be inserted before the next shift, since it supplies that one's previousFloatKeptCents
    // of 500 even though it is outside the window itself.
    closed("2026-02-20 08:00:00", "2026-02-20 16:00:00", 0, 0, 500);
    // With 3000 kept out of 10000 counted, 7000 is handed over. No expected amount is stored, so
    // there is nothing to take a variance from.
    const auto four =
        closed("2026-03-02 08:00:00", "2026-03-02 16:00:00", std::nullopt, 10000, 3000);
    db::run(*conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, created_at) VALUES "
            "(?1, 'SHIFT_CLOSED', 'shift', ?2, '2026-03-01 02:00:00')",
            manager, std::to_string(two));
    // Only the drop enters cashDropsCents, so the total is 2000 and not 2700.
    test_support::insert_movement(*conn, two, manager, "CASH_DROP", 2000, "خزنة");
    test_support::insert_movement(*conn, two, manager, "PAY_IN", 700, "فكة");
    // The order helper puts orders on the fixture's shift, so each is moved to shift 2 afterwards.
    // The cancelled S-2 must be left out of the count and of the sales, which leaves one order and
    // 4000 cents.
    order("S-1", "COMPLETED", "2026-03-01 01:00:00");
    db::run(*conn, "UPDATE orders SET shift_id = ?1", two);
    order("S-2", "CANCELLED", "2026-03-01 01:30:00");
    db::run(*conn, "UPDATE orders SET shift_id = ?1 WHERE order_number = 'S-2'", two);

    std::vector<std::string> got;
    for (const auto& s :
         owner_details::shifts(*conn, "2026-03-01 00:00:00", "2026-03-03 00:00:00", 7200))
        got.push_back(nlohmann::json(s).dump());
    ASSERT_EQ(got.size(), 3u);
    // An open shift has null for everything known only at closing, while its sums are 0. Its
    // orders were moved away above, so it reports none.
    EXPECT_EQ(
        got[0],
        R"({"actualCashCents":null,"cashDropsCents":0,"closedAt":null,"closedBy":null,)"
        R"("date":"2026-03-01","expectedCashCents":null,"floatKeptCents":null,)"
        R"("handedOverCents":null,"id":1,"movements":[],"openedAt":"2026-03-01T08:00:00Z",)"
        R"("openedBy":"Full mona","openingCashCents":0,"ordersCount":0,)"
        R"("previousFloatKeptCents":null,"salesCents":0,"status":"OPEN","varianceCents":null})");
    const auto second = nlohmann::json::parse(got[1]);
    EXPECT_EQ(second["id"], two);
    // The date is the local day of opening: 20:00 UTC is 22:00 on the 28th. Going by the closing
    // time would give 1 March.
    EXPECT_EQ(second["date"], "2026-02-28");
    EXPECT_EQ(second["closedBy"], "Full omar");
    EXPECT_EQ(second["varianceCents"], 200);
    // The 2000 already dropped is not subtracted from the amount handed over.
    EXPECT_EQ(second["handedOverCents"], 10000);
    EXPECT_EQ(second["ordersCount"], 1);
    EXPECT_EQ(second["salesCents"], 4000);
    EXPECT_EQ(second["cashDropsCents"], 2000);
    // The test does not set the movement's time, so the actual value is put into the expected text
    // and only the other fields are really compared.
    EXPECT_EQ(second["movements"][1].dump(),
              R"({"amountCents":700,"at":)" + second["movements"][1]["at"].dump() +
                  R"(,"by":"Full omar","kind":"PAY_IN","reason":"فكة"})");
    const auto fourth = nlohmann::json::parse(got[2]);
    EXPECT_EQ(fourth["id"], four);
    EXPECT_EQ(fourth["closedBy"], "Full mona") << "no audit row: the opener";
    EXPECT_EQ(fourth["varianceCents"], nullptr);
    EXPECT_EQ(fourth["handedOverCents"], 7000);
    EXPECT_EQ(fourth["previousFloatKeptCents"], 500) << "shift 3 is the closed one before";
}

TEST_F(OwnerOrders, PurchasesAndSupplierPayments) {
    const auto supplier = test_support::seed_supplier(*conn, {.name = "ألبان"});
    // Seeds a draft invoice and then overwrites its date and update time. 1250 basis points are
    // 12.5 percent, which is checked below through the dumped text.
    const auto dated = [&](const std::string& date, const std::string& updated) {
        const auto id = test_support::seed_invoice(
            *conn, {.supplier_id = supplier, .created_by = manager, .status = "DRAFT"});
        db::run(*conn,
                "UPDATE purchase_invoices SET invoice_date = ?1, updated_at = ?2, "
                "discount_percent_bp = 1250 WHERE id = ?3",
                date, updated, id);
        return id;
    };
    // The stored date carries a time, yet the invoice belongs to the range that ends on
    // 2026-03-02: here the last day is included, unlike the end of the timestamp windows.
    const auto in_range = dated("2026-03-02 10:00", "2026-03-02 10:00:00");
    const auto changed = dated("2025-11-01", "2026-03-02 11:00:00");
    // Dated before the range and not changed since, so neither rule takes it.
    dated("2025-11-02", "2025-11-02 09:00:00");
    const auto list = owner_details::purchases(*conn, "2026-03-01", "2026-03-02",
                                               std::string("2026-03-02 00:00:00"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, in_range);
    EXPECT_EQ(list[1].id, changed) << "dated long ago, changed since";
    const auto value = nlohmann::json(list[0]);
    EXPECT_EQ(value["date"], "2026-03-02");
    EXPECT_EQ(value["discountPercent"].dump(), "12.5");
    EXPECT_EQ(value["receivedAt"], nullptr);
    EXPECT_EQ(value["createdBy"], "Full omar");
    // Without a since time, the range of dates alone decides, and the old invoice drops out.
    EXPECT_EQ(owner_details::purchases(*conn, "2026-03-01", "2026-03-02", std::nullopt).size(), 1u);

    // A readable date yields its first ten characters and anything else yields 1970-01-01.
    // February 30 has the right form but is no real day, even in a leap year. The forms with a
    // sign or a space are ten characters long, so a length check alone would let them through, and
    // a lenient number parser would accept them.
    for (const auto& [stored, day] :
         std::vector<std::pair<std::string, std::string>>{{"2024-03-05 10:00", "2024-03-05"},
                                                          {"2024-02-30", "1970-01-01"},
                                                          {"2024-3-5", "1970-01-01"},
                                                          {"2024-03-0٥", "1970-01-01"},
                                                          {"2026-12-+1", "1970-01-01"},
                                                          {"2026-12- 8", "1970-01-01"},
                                                          {"+026-12-08", "1970-01-01"},
                                                          {" 2026-12-8", "1970-01-01"}})
        EXPECT_EQ(owner_details::invoice_day(stored), day) << stored;

    // SP-1 falls on the next local day, SP-2 is tied to an invoice and SP-3 lies before the
    // window.
    db::run(*conn,
            "INSERT INTO supplier_payments (payment_number, supplier_id, purchase_invoice_id, "
            "payment_method, amount_cents, idempotency_key, user_id, created_at) VALUES "
            "('SP-1', ?1, NULL, 'CASH', 900, 'k1', ?2, '2026-03-01 23:30:00'), "
            "('SP-2', ?1, ?3, 'CHECK', 100, 'k2', ?2, '2026-03-02 08:00:00'), "
            "('SP-3', ?1, NULL, 'CASH', 100, 'k3', ?2, '2026-02-28 08:00:00')",
            supplier, manager, in_range);
    std::vector<std::string> got;
    for (const auto& p : owner_details::supplier_payments(*conn, "2026-03-01 00:00:00",
                                                          "2026-03-03 00:00:00", 7200))
        got.push_back(nlohmann::json(p).dump());
    ASSERT_EQ(got.size(), 2u);
    // The newest payment comes first, so this is SP-2. Its invoice number is chosen by the seed
    // helper; the search only proves that a string stands there instead of null.
    EXPECT_NE(got[0].find(R"("invoiceNumber":")"), std::string::npos) << got[0];
    EXPECT_EQ(
        got[1],
        R"({"amountCents":900,"at":"2026-03-01T23:30:00Z","by":"Full omar","date":"2026-03-02",)"
        R"("id":1,"invoiceNumber":null,"method":"CASH","notes":null,"number":"SP-1",)"
        R"("supplier":"ألبان","supplierId":1})");
}

TEST_F(OwnerOrders, StocktakesAndWaste) {
    // The sessions get IDs 1 to 3. The draft in the middle is left out, so P-1 and P-3 are
    // expected.
    db::run(*conn,
            "INSERT INTO stocktaking_sessions (user_id, status, committed_at, notes) VALUES "
            "(?1, 'COMMITTED', '2026-03-01 21:00:00', 'جرد'), (?1, 'DRAFT', NULL, NULL), "
            "(?1, 'COMMITTED', '2026-03-02 09:00:00', NULL)",
            manager);
    // Two units short at 350 each give -700 cents; whole units are reported in thousandths, 10 as
    // 10000.
    db::run(*conn,
            "INSERT INTO stocktaking_items (session_id, product_id, system_quantity, "
            "physical_quantity, variance, unit_cost_cents) VALUES (1, ?1, 10, 8, -2, 350)",
            latte);
    const auto milk = test_support::seed_material(*conn, {.name = "لبن", .base_unit = "ML"});
    // The balance after each movement is fixed at 5000, so the expected quantity is 5000 minus the
    // delta: -1000 gives 6000 and 500 gives 4500. The reference is the same for every row and
    // cannot tell one count from another.
    const auto movement = [&](const std::string& type, std::int64_t delta, std::int64_t cost,
                              const std::optional<std::string>& notes, const std::string& at) {
        db::run(*conn,
                "INSERT INTO raw_material_movements (raw_material_id, movement_type, "
                "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
                "total_cost_cents, reference_type, reference_id, notes, user_id, created_at) "
                "VALUES (?1, ?2, ?3, 5000, 1000, ?4, 'MANUAL_ADJUSTMENT', 'x', ?5, ?6, ?7)",
                milk, type, delta, cost, notes, manager, at);
        return conn->last_insert_rowid();
    };
    // This movement and the next share a note and a day and come out as one count. It takes its ID
    // from the first and its time from the last.
    const auto first = movement("STOCKTAKE", -1000, 300, "عد", "2026-03-02 08:00:00");
    movement("STOCKTAKE", 500, 100, "عد", "2026-03-02 09:00:00");
    // On the same day but without a note, so it forms a count of its own.
    const auto bare = movement("STOCKTAKE", -100, 50, std::nullopt, "2026-03-02 10:00:00");
    // Waste is stored with a negative delta and cost, and reported below as a positive 250 and 75.
    const auto spilt = movement("WASTE", -250, -75, "سكب", "2026-03-01 23:30:00");
    db::run(
        *conn,
        "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
        "balance_after, unit_cost_cents, reference_type, reference_id, notes, user_id, created_at) "
        "VALUES "
        "(?1, 'WASTE_SPOILED', -2, 8, 350, 'MANUAL', 'w', NULL, ?2, '2026-03-01 12:00:00')",
        latte, manager);

    std::vector<std::string> counted;
    for (const auto& t :
         owner_details::stocktakes(*conn, "2026-03-01 00:00:00", "2026-03-03 00:00:00", 7200))
        counted.push_back(nlohmann::json(t).dump());
    // Raw material costs are stored without a sign here, and the variance takes its sign from the
    // delta. The shortage is the net loss of the count: 300 short less 100 over gives 200. Product
    // counts come first, then raw materials with the newest ahead.
    const std::vector<std::string> expected{
        R"({"at":"2026-03-01T21:00:00Z","by":"Full omar","date":"2026-03-01","id":"P-1",)"
        R"("kind":"products","lines":[{"actualMilli":8000,"expectedMilli":10000,"name":"لاتيه",)"
        R"("unit":"وحدة","varianceCents":-700}],"notes":"جرد","shortageCents":700})",
        R"({"at":"2026-03-02T09:00:00Z","by":"Full omar","date":"2026-03-02","id":"P-3",)"
        R"("kind":"products","lines":[],"notes":null,"shortageCents":0})",
        R"({"at":"2026-03-02T10:00:00Z","by":"Full omar","date":"2026-03-02","id":"R-)" +
            std::to_string(bare) +
            R"(","kind":"raw_materials","lines":[{"actualMilli":5000,"expectedMilli":5100,)"
            R"("name":"لبن","unit":"مل","varianceCents":-50}],"notes":null,"shortageCents":50})",
        R"({"at":"2026-03-02T09:00:00Z","by":"Full omar","date":"2026-03-02","id":"R-)" +
            std::to_string(first) +
            R"(","kind":"raw_materials","lines":[{"actualMilli":5000,"expectedMilli":6000,)"
            R"("name":"لبن","unit":"مل","varianceCents":-300},{"actualMilli":5000,)"
            R"("expectedMilli":4500,"name":"لبن","unit":"مل","varianceCents":100}],"notes":"عد",)"
            R"("shortageCents":200})",
    };
    EXPECT_EQ(counted, expected);

    const auto lost =
        owner_details::waste(*conn, "2026-03-01 00:00:00", "2026-03-03 00:00:00", 7200);
    ASSERT_EQ(lost.size(), 2u);
    // The missing note becomes an empty reason, not null, and the value is 2 x 350 = 700.
    EXPECT_EQ(nlohmann::json(lost[0]).dump(),
              R"({"at":"2026-03-01T12:00:00Z","by":"Full omar","date":"2026-03-01","id":"P-1",)"
              R"("item":"لاتيه","quantityMilli":2000,"reason":"","unit":"وحدة","valueCents":700})");
    EXPECT_EQ(lost[1].id, "R-" + std::to_string(spilt));
    EXPECT_EQ(lost[1].date, "2026-03-02") << "23:30 UTC is the next local day at +2 h";
    EXPECT_EQ(lost[1].value_cents, 75);
    EXPECT_EQ(lost[1].quantity_milli, 250);
    // Unit codes are case-sensitive; a code that is not known gets the same general label that
    // products carry.
    EXPECT_EQ(owner_details::unit_label("PCS"), "قطعة");
    EXPECT_EQ(owner_details::unit_label("pcs"), "وحدة");
}

TEST(MaskPhone, KeepsThreeAndFour) {
    // Eight characters are the least that can be masked, because three and four kept out of seven
    // would hide nothing. There are always four stars: here they stand for one digit, in the
    // nine-digit case for two.
    EXPECT_EQ(owner_details::mask_phone("12345678"), "123****5678");
    EXPECT_EQ(owner_details::mask_phone("1234567"), std::nullopt);
    // Length is counted in characters, not bytes; each of these digits takes two bytes in UTF-8.
    EXPECT_EQ(owner_details::mask_phone("٠١٢٣٤٥٦٧٨"), "٠١٢****٥٦٧٨");
    // A leading space is not trimmed: it counts as one of the eight characters and as one of the
    // three kept.
    EXPECT_EQ(owner_details::mask_phone(" 1234567"), " 12****4567");
}

}  // namespace
