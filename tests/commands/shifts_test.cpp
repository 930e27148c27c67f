/*
 * Follows a shift through the router: opening it with a float, moving cash in and out, withdrawing
 * for the owner and listing shifts for the picker. After a step that moves cash the tests ask the
 * drawer calculation itself for the expected figure, so a reply and the stored rows cannot drift
 * apart unnoticed. Rows that no command would produce, such as two open shifts at once, are
 * inserted directly. Users are named user1, user2 and so on in the order the sessions are made,
 * and the lookups depend on that order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/shifts/drawer_cash.hpp"
#include "support/command_calls.hpp"
#include "support/shift_rows.hpp"

namespace {

using nlohmann::json;

// Adds two helpers to the command calls: one reads the expected cash past the router, the other
// reads the key order of a reply.
class ShiftCommands : public test_support::CommandCalls {
protected:
    // The lock lasts only for this call, so it can stand between two commands; calling it while a
    // test still holds the connection would ask for the same lock twice.
    std::int64_t expected_cash(std::int64_t shift) {
        auto conn = h.state.db.lock();
        return shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    }

    // The keys of the answer's data in the order they were written.
    std::vector<std::string> data_keys(std::string_view name, json args) {
        const auto r = h.call(name, std::move(args));
        // Plain json sorts its keys by name, which would hide the written order; ordered_json
        // keeps it.
        const auto reply = nlohmann::ordered_json::parse(r.body);
        std::vector<std::string> keys;
        for (const auto& [k, v] : reply["data"].items()) keys.push_back(k);
        return keys;
    }
};

// The counter's day through the bridge's router: the expected cash answers the right figure
// after every step.
TEST_F(ShiftCommands, ACashiersDayFromFloatToOwnerWithdrawal) {
    const auto cashier_token = h.session("CASHIER");
    const auto cashier = h.value("SELECT id FROM users WHERE username = 'user1'");
    const auto owner_token = h.session("OWNER");

    // Without any shift both reads answer success with null data, not an error.
    EXPECT_TRUE(data("get_active_shift", {{"sessionToken", cashier_token}}).is_null());
    EXPECT_TRUE(data("shift_suggested_float", {{"sessionToken", cashier_token}}).is_null());

    // Uses the raw call because the exact body is compared below.
    const auto opened = h.call(
        "open_shift",
        {{"sessionToken", cashier_token}, {"cashierId", cashier}, {"openingCashCents", 20000}});
    const auto shift = json::parse(opened.body)["data"];
    const std::int64_t id = shift["id"];
    // The id and the opening time are taken from the reply itself, as they are not known
    // beforehand; the rest of the text is fixed.
    EXPECT_EQ(
        opened.body,
        fmt::format(R"({{"success":true,"data":{{"id":{},"cashierId":{},"openedAt":"{}",)"
                    R"("closedAt":null,"openingCashCents":20000,"closingCashActualCents":null,)"
                    R"("expectedCashCents":null,"status":"OPEN"}}}})",
                    id, cashier, std::string(shift["openedAt"])));
    EXPECT_EQ(expected_cash(id), 20000);
    // The owner has no shift and is answered with the one open on the device. Another cashier gets
    // null in the same position, as the next test shows.
    EXPECT_EQ(data("get_active_shift", {{"sessionToken", owner_token}})["id"], id);
    EXPECT_EQ(data("get_device_open_shift", {{"sessionToken", owner_token}})["cashierName"],
              "Full user1");

    {
        auto conn = h.state.db.lock();
        test_support::insert_sale(*conn, id, cashier, "CASH", 4500);
    }
    // A cash sale adds its whole amount: 20000 + 4500 = 24500.
    EXPECT_EQ(expected_cash(id), 24500);

    const auto pay_in =
        data("record_drawer_pay_in",
             {{"sessionToken", cashier_token},
              {"input", {{"shiftId", id}, {"amountCents", 1500}, {"reason", " coins "}}}});
    EXPECT_EQ(pay_in["movementType"], "PAY_IN");
    // The reason is trimmed before the prefix is put in front of it, so " coins " leaves no stray
    // blanks.
    EXPECT_EQ(pay_in["reason"], "Manual Pay-In: coins");
    EXPECT_EQ(expected_cash(id), 26000);

    // The array form of the input, in field order.
    const auto drop =
        data("record_drawer_cash_drop",
             {{"sessionToken", cashier_token}, {"input", json::array({id, 10000, "safe"})}});
    EXPECT_EQ(drop["reason"], "Safe Drop: safe");
    // 24500 + 1500 from the pay-in is 26000, less the drop of 10000 is 16000.
    EXPECT_EQ(expected_cash(id), 16000);

    // One cent more than the drawer holds, the smallest amount that must fail. The later figure of
    // 10000 also shows that this refusal booked nothing.
    const auto too_much =
        error("record_drawer_cash_drop",
              {{"sessionToken", cashier_token},
               {"input", {{"shiftId", id}, {"amountCents", 16001}, {"reason", "x"}}}});
    EXPECT_EQ(
        too_much,
        json({{"code", "RECORD_CASH_DROP_ERROR"},
              {"message",
               "Insufficient cash in drawer: available 16000 cents, requested 16001 cents"}}));

    // No shiftId is given, so the command has to find the shift; 16000 - 6000 leaves 10000.
    const auto withdrawal = data("drawer_owner_withdrawal", {{"sessionToken", owner_token},
                                                             {"input", {{"amountCents", 6000}}}});
    EXPECT_EQ(withdrawal["shiftId"], id) << "the owner without a shift books on the device's";
    EXPECT_EQ(withdrawal["movementType"], "CASH_DROP");
    EXPECT_EQ(withdrawal["reason"], "سحب للمالك: Full user2");
    EXPECT_EQ(expected_cash(id), 10000);

    // This is a real second withdrawal and not just a look at the keys, hence 10000 - 1000 = 9000
    // below.
    EXPECT_EQ(data_keys("drawer_owner_withdrawal",
                        {{"sessionToken", owner_token}, {"input", {{"amountCents", 1000}}}}),
              (std::vector<std::string>{"id", "shiftId", "movementType", "amountCents", "reason",
                                        "authorizedBy", "createdAt"}));
    EXPECT_EQ(expected_cash(id), 9000);
}

TEST_F(ShiftCommands, OpeningRefusalsUnderTheirCode) {
    const auto a_token = h.session("CASHIER");
    const auto a = h.value("SELECT id FROM users WHERE username = 'user1'");
    const auto b_token = h.session("CASHIER");
    const auto b = h.value("SELECT id FROM users WHERE username = 'user2'");
    // A float of zero is a valid opening.
    const auto opened =
        data("open_shift", {{"sessionToken", a_token}, {"cashierId", a}, {"openingCashCents", 0}});
    // The same cashier is told the id of the shift already open, while a different cashier is told
    // whose shift blocks the device.
    EXPECT_EQ(
        error("open_shift", {{"sessionToken", a_token}, {"cashierId", a}, {"openingCashCents", 5}}),
        json({{"code", "SHIFT_OPEN_ERROR"},
              {"message", fmt::format("Cashier already has an active open shift (ID {})",
                                      std::int64_t{opened["id"]})}}));
    const auto other =
        error("open_shift", {{"sessionToken", b_token}, {"cashierId", b}, {"openingCashCents", 5}});
    EXPECT_EQ(other["code"], "SHIFT_OPEN_ERROR");
    EXPECT_TRUE(std::string(other["message"]).starts_with("فيه وردية مفتوحة لـ «Full user1» (#"));
    // The refused cashier has no shift of their own, although the device's open shift is visible
    // to them.
    EXPECT_TRUE(data("get_active_shift", {{"sessionToken", b_token}}).is_null());
    EXPECT_EQ(data("get_device_open_shift", {{"sessionToken", b_token}})["id"], opened["id"]);

    EXPECT_EQ(
        error("open_shift", {{"sessionToken", "nope"}, {"cashierId", a}, {"openingCashCents", 5}}),
        json({{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has expired"}}));
    EXPECT_EQ(error("shift_suggested_float", {{"sessionToken", ""}}),
              json({{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has expired"}}));
}

TEST_F(ShiftCommands, AFloatThatIsNoWholeNumberRejectsTheCall) {
    const auto token = h.session("CASHIER");
    // These are a fraction, a whole value written as a decimal, an exponent, one past the largest
    // signed 64-bit number, and digits in quotes. Even 100.0 and 1e3 are refused, so the notation
    // counts and not only the value.
    for (const char* amount : {"10.5", "100.0", "1e3", "9223372036854775808", "\"100\""}) {
        // Sent as text because building a json value first would rewrite a form like 1e3 before
        // the router saw it.
        const auto r = h.call_text(
            "open_shift",
            fmt::format(R"({{"sessionToken":"{}","cashierId":1,"openingCashCents":{}}})", token,
                        amount));
        EXPECT_TRUE(r.rejected) << amount << ": " << r.body;
        EXPECT_TRUE(
            r.body.starts_with("invalid args `openingCashCents` for command `open_shift`: "))
            << r.body;
    }
    // The arguments are refused before the handler runs, so no shift row appears.
    EXPECT_EQ(h.count("shifts"), 0);
}

TEST_F(ShiftCommands, TheWithdrawalSpeaksTheCountersWords) {
    const auto cashier_token = h.session("CASHIER");
    const auto cashier = h.value("SELECT id FROM users WHERE username = 'user1'");
    // Run on the spot so that the lock is released before open_shift. The row is inserted as
    // closed and so does not stand in the way of the opening below.
    const auto closed = [&] {
        auto conn = h.state.db.lock();
        return test_support::insert_shift(*conn, {.cashier_id = cashier, .status = "CLOSED"});
    }();
    data("open_shift",
         {{"sessionToken", cashier_token}, {"cashierId", cashier}, {"openingCashCents", 8750}});

    // The cashier may withdraw from their own open shift, so the amount is what fails here: 8750
    // cents are shown as 87.50 and 50000 as 500.00.
    EXPECT_EQ(error("drawer_owner_withdrawal",
                    {{"sessionToken", cashier_token}, {"input", {{"amountCents", 50000}}}}),
              json({{"code", "DRAWER_INSUFFICIENT"},
                    {"message", "الدرج فيه 87.50 ج.م بس، والمطلوب 500.00 ج.م."}}));
    // Naming a closed shift changes the answer to one about the role, even for an amount as small
    // as 5.
    EXPECT_EQ(
        error("drawer_owner_withdrawal", {{"sessionToken", cashier_token},
                                          {"input", {{"amountCents", 5}, {"shiftId", closed}}}}),
        json({{"code", "AUTH_FORBIDDEN"}, {"message", "العملية دي للمالك أو المدير بس."}}));
    EXPECT_EQ(
        error("drawer_owner_withdrawal",
              {{"sessionToken", cashier_token}, {"input", {{"amountCents", 0}}}}),
        json({{"code", "OWNER_WITHDRAWAL_ERROR"}, {"message", "المبلغ لازم يكون أكبر من صفر."}}));
    // A pay-in has no such role check in its answer: the closed shift itself is the reason, under
    // the pay-in's own code.
    EXPECT_EQ(error("record_drawer_pay_in",
                    {{"sessionToken", cashier_token},
                     {"input", {{"shiftId", closed}, {"amountCents", 5}, {"reason", "r"}}}}),
              json({{"code", "RECORD_PAY_IN_ERROR"},
                    {"message", "Database error: Shift is already closed"}}));
}

TEST_F(ShiftCommands, TheShiftPickerListsOpenShiftsAndTheThirtyNewestClosed) {
    const auto cashier_token = h.session("CASHIER");
    const auto cashier = h.value("SELECT id FROM users WHERE username = 'user1'");
    const auto owner_token = h.session("OWNER");
    const auto other = h.value("SELECT id FROM users WHERE username = 'user2'");
    std::vector<std::int64_t> closed;
    std::int64_t first_open = 0, last_open = 0, unnamed = 0, uncounted = 0;
    {
        auto conn = h.state.db.lock();
        // Inserted before the closed shifts, so it has the lowest id. It must still be listed,
        // although ten newer closed shifts drop out.
        first_open = test_support::insert_shift(*conn, {.cashier_id = cashier});
        // All forty share one closing time, which leaves the id to decide which are newest.
        for (int i = 0; i < 40; ++i) {
            closed.push_back(
                test_support::insert_shift(*conn, {.cashier_id = other,
                                                   .opening_cash_cents = 1200,
                                                   .status = "CLOSED",
                                                   .closed_at = "2026-03-01 16:00:00"}));
        }
        // Gives each closed shift a variance of 1000 - 1200 = -200.
        db::run(*conn,
                "UPDATE shifts SET expected_cash_cents = 1200, closing_cash_actual_cents = 1000 "
                "WHERE status = 'CLOSED'");
        uncounted = closed[38];
        // Without an expected figure there is nothing to subtract from, so the variance has to
        // come back as null and not as 1000.
        db::run(*conn, "UPDATE shifts SET expected_cash_cents = NULL WHERE id = ?1", uncounted);
        // A cashier whose row is gone (a full name is never null).
        unnamed = closed[37];
        // Cashier 9999 does not exist, so the update would fail with foreign keys enforced.
        // Enforcement is turned on again before the connection goes back to the commands.
        conn->exec("PRAGMA foreign_keys = OFF");
        db::run(*conn, "UPDATE shifts SET cashier_id = 9999 WHERE id = ?1", unnamed);
        conn->exec("PRAGMA foreign_keys = ON");
        last_open = test_support::insert_shift(*conn, {.cashier_id = other});
    }

    EXPECT_EQ(error("drawer_shift_options", {{"sessionToken", cashier_token}}),
              json({{"code", "AUTH_FORBIDDEN"}, {"message", "العملية دي للمالك أو المدير بس."}}));

    const auto rows = data("drawer_shift_options", {{"sessionToken", owner_token}});
    // Thirty closed and two open shifts. The test stops on another size because rows[31] is read
    // below.
    ASSERT_EQ(rows.size(), 32u);
    std::vector<std::int64_t> ids;
    for (const auto& r : rows) ids.push_back(r["id"]);
    // Highest id first: last_open, then closed[39] down to closed[10], which is thirty, then
    // first_open.
    std::vector<std::int64_t> expected_ids{last_open};
    for (int i = 39; i >= 10; --i) expected_ids.push_back(closed[i]);
    expected_ids.push_back(first_open);
    EXPECT_EQ(ids, expected_ids);
    std::vector<std::string> keys;
    const auto ordered = nlohmann::ordered_json::parse(
        h.call("drawer_shift_options", {{"sessionToken", owner_token}}).body);
    for (const auto& [k, v] : ordered["data"][0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "cashier", "openedAt", "closedAt", "status",
                                              "varianceCents"}));
    EXPECT_EQ(rows[0], json({{"id", last_open},
                             {"cashier", "Full user2"},
                             {"openedAt", "2026-03-01 08:00:00"},
                             {"closedAt", nullptr},
                             {"status", "OPEN"},
                             {"varianceCents", nullptr}}));
    EXPECT_EQ(rows[31]["cashier"], "Full user1");
    // An open shift has not been counted and so has no variance.
    EXPECT_TRUE(rows[31]["varianceCents"].is_null());
    const auto row_of = [&](std::int64_t id) {
        for (const auto& r : rows)
            if (r["id"] == id) return r;
        return json();
    };
    EXPECT_EQ(row_of(closed[39])["varianceCents"], -200);
    EXPECT_EQ(row_of(closed[39])["closedAt"], "2026-03-01 16:00:00");
    EXPECT_TRUE(row_of(uncounted)["varianceCents"].is_null());
    // The shift stays in the list with a dash for the name; dropping rows without a matching user
    // would lose it.
    EXPECT_EQ(row_of(unnamed)["cashier"], "—");

    // A supplier paid late from a closed shift: its variance shows the payment.
    data("drawer_pay_supplier",
         {{"sessionToken", owner_token},
          {"input", {{"amountCents", 500}, {"supplierName", "مورد"}, {"shiftId", closed[39]}}}});
    const auto after = data("drawer_shift_options", {{"sessionToken", owner_token}});
    EXPECT_EQ(after[1]["id"], closed[39]);
    // Paying 500 lowers the expected cash from 1200 to 700 while the counted 1000 stays, so the
    // variance goes from -200 to 1000 - 700 = 300. The row also keeps its place in the list.
    EXPECT_EQ(after[1]["varianceCents"], 300);
}

TEST_F(ShiftCommands, AFailedShiftReadAnswersTheDatabaseError) {
    const auto token = h.session("OWNER");
    {
        auto conn = h.state.db.lock();
        // With the table renamed each read of shifts fails. The session is still accepted, so the
        // error comes from the command and carries that command's own code.
        conn->exec("PRAGMA foreign_keys = OFF; ALTER TABLE shifts RENAME TO shifts_moved;");
    }
    EXPECT_EQ(
        error("get_active_shift", {{"sessionToken", token}}),
        json({{"code", "SHIFT_GET_ERROR"}, {"message", "Database error: no such table: shifts"}}));
    EXPECT_EQ(error("shift_suggested_float", {{"sessionToken", token}}),
              json({{"code", "SHIFT_FLOAT_ERROR"},
                    {"message", "Database error: no such table: shifts"}}));
}

}  // namespace
