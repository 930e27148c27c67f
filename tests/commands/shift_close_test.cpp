/*
 * Closes a cashier's shift through the router and checks that the reply, the shift row, the stock
 * and the printed report agree on the same figures. Sales and movements are inserted straight into
 * the database, while the opening, the material flag, the count and the close go through commands.
 * The order matters: a flagged material must be counted before the close is accepted, and the
 * suggested float and the report are read after it. A second test runs a table of refused calls
 * and compares each body exactly.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/shift_report/report.hpp"
#include "support/command_calls.hpp"
#include "support/printing.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

// Gives each test a signed-in cashier and owner. Members are initialised in the order they are
// declared, and the tests rely on that for the user names.
class ShiftCloseCommands : public test_support::CommandCalls {
protected:
    std::string cashier_token = h.session("CASHIER");
    // Must stay below cashier_token: the first session creates user1, so an earlier lookup would
    // find no such row.
    std::int64_t cashier = h.value("SELECT id FROM users WHERE username = 'user1'");
    std::string owner_token = h.session("OWNER");
};

// The end of a cashier's day through the router: sales, the milk and the drawer counted, the
// shift closed, and a summary whose figures match the rows.
TEST_F(ShiftCloseCommands, ACashierSellsCountsMilkAndTheDrawerAndCloses) {
    const std::int64_t shift = data("open_shift", {{"sessionToken", cashier_token},
                                                   {"cashierId", cashier},
                                                   {"openingCashCents", 20000}})["id"];
    std::int64_t milk = 0;
    {
        // The connection is held under a lock, and the block ends before the next command needs
        // the same database.
        auto conn = h.state.db.lock();
        const auto latte = test_support::seed_product(*conn, test_support::seed_category(*conn),
                                                      {.name = "Latte"});
        // Cash comes to 4500 + 3000 = 7500 and card to 6000. Each sale carries one latte, which
        // gives the quantity of 3 in the report below.
        for (const auto& [method, cents] : std::vector<std::pair<const char*, std::int64_t>>{
                 {"CASH", 4500}, {"CASH", 3000}, {"CREDIT_CARD", 6000}}) {
            const auto order = test_support::insert_sale(*conn, shift, cashier, method, cents);
            test_support::insert_sale_line(*conn, order, latte, 1, cents);
        }
        // A drop takes cash out of the drawer, so the expected cash becomes 20000 + 7500 - 2000 =
        // 25500; the card sale does not enter it.
        test_support::insert_movement(*conn, shift, cashier, "CASH_DROP", 2000, "Safe Drop: x");
        milk = test_support::seed_material(
            *conn, {.name = "Milk", .stock_milli = 5000, .cost_milli_cents = 25000});
    }
    // Sent with the owner's token because a cashier is refused this command, as the table in the
    // next test shows.
    EXPECT_TRUE(data("set_material_count_at_close",
                     {{"sessionToken", owner_token}, {"rawMaterialId", milk}, {"on", true}})
                    .is_null());
    // The cashier may read the list even though only the owner's call could put the milk on it.
    // Braces are doubled because the text passes through fmt::format.
    EXPECT_EQ(
        data("materials_to_count", {{"sessionToken", cashier_token}}),
        json::parse(fmt::format(
            R"([{{"rawMaterialId":{},"name":"Milk","baseUnit":"ML","systemMilli":5000}}])", milk)));

    // Closing without the milk is refused and closes nothing.
    EXPECT_EQ(call("close_shift",
                   {{"sessionToken", cashier_token}, {"shiftId", shift}, {"actualCashCents", 0}}),
              json::parse(R"({"success":false,"error":{"code":"SHIFT_CLOSE_ERROR",)"
                          R"("message":"اعدّ «Milk» واكتب العدد قبل قفل الوردية."}})"));

    // The count as a two-element array, as the close dialog may send it.
    const auto closed = h.call("close_shift", {{"sessionToken", cashier_token},
                                               {"shiftId", shift},
                                               {"actualCashCents", 25400},
                                               {"floatKeptCents", 5000},
                                               {"materialCounts", json::array({{milk, 4200}})}});
    // Compared as text, so the order of the keys is fixed too. The variance is 25400 - 25500 =
    // -100. The milk differs by 4200 - 5000 = -800 thousandths of a unit, and at 25000 thousandths
    // of a cent per unit that is -0.8 * 25000 = -20000, or -20 cents.
    EXPECT_EQ(closed.body,
              fmt::format(R"({{"success":true,"data":{{"shiftId":{},"openingCashCents":20000,)"
                          R"("cashSalesCents":7500,"cashRefundsCents":0,"cashPayInsCents":0,)"
                          R"("cashPayOutsCents":0,"cashDropsCents":2000,)"
                          R"("expectedCashCents":25500,"actualCashCents":25400,)"
                          R"("varianceCents":-100,"cardSalesCents":6000,)"
                          R"("transferSalesCents":0,"walletSalesCents":0,)"
                          R"("instapaySalesCents":0,"balanceSalesCents":0,"topupCashCents":0,)"
                          R"("topupOtherCents":0,"failedCheckouts":0,"materialCounts":[{{)"
                          R"("rawMaterialId":{},"name":"Milk","baseUnit":"ML",)"
                          R"("systemMilli":5000,"countedMilli":4200,"diffMilli":-800,)"
                          R"("diffCostCents":-20,"estUnrecordedSalesCents":null}}]}}}})",
                          shift, milk));
    // In SQL a NULL in any joined column makes the whole text NULL, so this also proves that both
    // amounts were written.
    EXPECT_EQ(h.text(fmt::format("SELECT status || ' ' || expected_cash_cents || ' ' || "
                                 "closing_cash_actual_cents FROM shifts WHERE id = {}",
                                 shift)),
              "CLOSED 25500 25400");
    // Closing sets the stock to the counted 4200, so the difference is not only reported.
    EXPECT_EQ(
        h.value(fmt::format("SELECT current_stock_milli FROM raw_materials WHERE id = {}", milk)),
        4200);
    // The next float is the 5000 kept by the close, not the 25400 counted in the drawer.
    EXPECT_EQ(data("shift_suggested_float", {{"sessionToken", cashier_token}}), 5000);

    // The printed report reads the same figures back, and its job waits in the queue.
    {
        // Gathers the report directly from the rows, without the close's reply, so figures that
        // were answered but not stored would show here.
        auto conn = h.state.db.lock();
        test_support::add_printer(*conn, "Counter", "counter");
        const auto report = shift_report::gather_shift_report(*conn, shift);
        EXPECT_EQ(report.drawer.expected_cash_cents, 25500);
        EXPECT_EQ(report.counted_cash_cents, 25400);
        EXPECT_EQ(report.variance_cents, -100);
        EXPECT_EQ(report.card_cents, 6000);
        EXPECT_EQ(report.material_counts.at(0).diff_milli, -800);
        // Three separate sale lines of one latte are added up into a single entry.
        EXPECT_EQ(report.items.at(0).variants.at(0).quantity, 3);
    }
    // The shift is closed by now, and its cashier may still print it.
    const auto job =
        data("print_shift_report", {{"sessionToken", cashier_token}, {"shiftId", shift}});
    EXPECT_EQ(job["jobType"], "RECEIPT");
    EXPECT_EQ(job["status"], "QUEUED");
    EXPECT_EQ(h.text("SELECT action || ' ' || reason FROM print_audit_logs"),
              fmt::format("SHIFT_REPORT Shift report #{}", shift));
    // No shift has the id after this one; the print is refused under its own code, with wording
    // that speaks of an active shift.
    EXPECT_EQ(call("print_shift_report", {{"sessionToken", cashier_token}, {"shiftId", shift + 1}}),
              json::parse(R"({"success":false,"error":{"code":"SHIFT_REPORT_PRINT_ERROR",)"
                          R"("message":"No active shift found for cashier. Active shift )"
                          R"(required to process checkout."}})"));

    // A second close is refused by the database template.
    EXPECT_EQ(call("close_shift", {{"sessionToken", cashier_token},
                                   {"shiftId", shift},
                                   {"actualCashCents", 0},
                                   {"materialCounts", nullptr}})["error"]["message"],
              "Database error: Shift is already closed");
}

TEST_F(ShiftCloseCommands, AnswersEachRefusalWithItsCode) {
    std::int64_t milk = 0;
    {
        auto conn = h.state.db.lock();
        milk = test_support::seed_material(*conn, {.name = "Milk"});
    }
    // One refused call. A filled body expects an answered error envelope; an empty one expects the
    // call to be rejected before it is handled, with the plain text in rejection.
    struct Case {
        const char* what;
        const char* command;
        json args;
        std::string body;  // empty: rejected with `rejection`
        std::string rejection{};
    };
    // No shift is opened in this test, so the close cases must fail earlier: shift 999 does not
    // exist, yet the reply names the negative cash. The id milk + 5 is unknown because only one
    // material was seeded.
    const std::vector<Case> cases = {
        {"a cashier without the materials screen",
         "set_material_count_at_close",
         {{"sessionToken", cashier_token}, {"rawMaterialId", milk}, {"on", true}},
         R"({"success":false,"error":{"code":"AUTH_FORBIDDEN","message":"الشاشة دي مش مفتوحة )"
         R"(لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات»."}})"},
        {"an unknown material",
         "set_material_count_at_close",
         {{"sessionToken", owner_token}, {"rawMaterialId", milk + 5}, {"on", false}},
         R"({"success":false,"error":{"code":"COUNT_ERROR","message":"الخامة دي مش موجودة."}})"},
        {"a refused session",
         "materials_to_count",
         {{"sessionToken", "nope"}},
         R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})"},
        {"a negative count of cash",
         "close_shift",
         {{"sessionToken", cashier_token}, {"shiftId", 999}, {"actualCashCents", -1}},
         R"({"success":false,"error":{"code":"SHIFT_CLOSE_ERROR",)"
         R"("message":"Financial amount cannot be negative"}})"},
        {"a count without its quantity",
         "close_shift",
         {{"sessionToken", cashier_token},
          {"shiftId", 1},
          {"actualCashCents", 0},
          {"materialCounts", json::array({{{"rawMaterialId", milk}}})}},
         "",
         "invalid args `materialCounts` for command `close_shift`: missing field `countedMilli`"},
    };
    for (const auto& c : cases) {
        const auto r = h.call(c.command, c.args);
        // Picks the kind of refusal. Rejected calls also have to report rejected, since their body
        // alone is just text.
        if (c.body.empty()) {
            EXPECT_TRUE(r.rejected) << c.what;
            EXPECT_EQ(r.body, c.rejection) << c.what;
        } else {
            EXPECT_EQ(r.body, c.body) << c.what;
        }
    }
}

}  // namespace
