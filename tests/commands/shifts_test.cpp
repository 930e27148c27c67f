#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/shifts/drawer_cash.hpp"
#include "support/command_calls.hpp"
#include "support/shift_rows.hpp"

namespace {

using nlohmann::json;

class ShiftCommands : public test_support::CommandCalls {
protected:
    std::int64_t expected_cash(std::int64_t shift) {
        auto conn = h.state.db.lock();
        return shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    }

    // The keys of the answer's data in the order they were written.
    std::vector<std::string> data_keys(std::string_view name, json args) {
        const auto r = h.call(name, std::move(args));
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

    EXPECT_TRUE(data("get_active_shift", {{"sessionToken", cashier_token}}).is_null());
    EXPECT_TRUE(data("shift_suggested_float", {{"sessionToken", cashier_token}}).is_null());

    const auto opened = h.call(
        "open_shift",
        {{"sessionToken", cashier_token}, {"cashierId", cashier}, {"openingCashCents", 20000}});
    const auto shift = json::parse(opened.body)["data"];
    const std::int64_t id = shift["id"];
    EXPECT_EQ(
        opened.body,
        fmt::format(R"({{"success":true,"data":{{"id":{},"cashierId":{},"openedAt":"{}",)"
                    R"("closedAt":null,"openingCashCents":20000,"closingCashActualCents":null,)"
                    R"("expectedCashCents":null,"status":"OPEN"}}}})",
                    id, cashier, std::string(shift["openedAt"])));
    EXPECT_EQ(expected_cash(id), 20000);
    EXPECT_EQ(data("get_active_shift", {{"sessionToken", owner_token}})["id"], id);
    EXPECT_EQ(data("get_device_open_shift", {{"sessionToken", owner_token}})["cashierName"],
              "Full user1");

    {
        auto conn = h.state.db.lock();
        test_support::insert_sale(*conn, id, cashier, "CASH", 4500);
    }
    EXPECT_EQ(expected_cash(id), 24500);

    const auto pay_in =
        data("record_drawer_pay_in",
             {{"sessionToken", cashier_token},
              {"input", {{"shiftId", id}, {"amountCents", 1500}, {"reason", " coins "}}}});
    EXPECT_EQ(pay_in["movementType"], "PAY_IN");
    EXPECT_EQ(pay_in["reason"], "Manual Pay-In: coins");
    EXPECT_EQ(expected_cash(id), 26000);

    // The array form of the input, in field order.
    const auto drop =
        data("record_drawer_cash_drop",
             {{"sessionToken", cashier_token}, {"input", json::array({id, 10000, "safe"})}});
    EXPECT_EQ(drop["reason"], "Safe Drop: safe");
    EXPECT_EQ(expected_cash(id), 16000);

    const auto too_much =
        error("record_drawer_cash_drop",
              {{"sessionToken", cashier_token},
               {"input", {{"shiftId", id}, {"amountCents", 16001}, {"reason", "x"}}}});
    EXPECT_EQ(
        too_much,
        json({{"code", "RECORD_CASH_DROP_ERROR"},
              {"message",
               "Insufficient cash in drawer: available 16000 cents, requested 16001 cents"}}));

    const auto withdrawal = data("drawer_owner_withdrawal", {{"sessionToken", owner_token},
                                                             {"input", {{"amountCents", 6000}}}});
    EXPECT_EQ(withdrawal["shiftId"], id) << "the owner without a shift books on the device's";
    EXPECT_EQ(withdrawal["movementType"], "CASH_DROP");
    EXPECT_EQ(withdrawal["reason"], "سحب للمالك: Full user2");
    EXPECT_EQ(expected_cash(id), 10000);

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
    const auto opened =
        data("open_shift", {{"sessionToken", a_token}, {"cashierId", a}, {"openingCashCents", 0}});
    EXPECT_EQ(
        error("open_shift", {{"sessionToken", a_token}, {"cashierId", a}, {"openingCashCents", 5}}),
        json({{"code", "SHIFT_OPEN_ERROR"},
              {"message", fmt::format("Cashier already has an active open shift (ID {})",
                                      std::int64_t{opened["id"]})}}));
    const auto other =
        error("open_shift", {{"sessionToken", b_token}, {"cashierId", b}, {"openingCashCents", 5}});
    EXPECT_EQ(other["code"], "SHIFT_OPEN_ERROR");
    EXPECT_TRUE(std::string(other["message"]).starts_with("فيه وردية مفتوحة لـ «Full user1» (#"));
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
    for (const char* amount : {"10.5", "100.0", "1e3", "9223372036854775808", "\"100\""}) {
        const auto r = h.call_text(
            "open_shift",
            fmt::format(R"({{"sessionToken":"{}","cashierId":1,"openingCashCents":{}}})", token,
                        amount));
        EXPECT_TRUE(r.rejected) << amount << ": " << r.body;
        EXPECT_TRUE(
            r.body.starts_with("invalid args `openingCashCents` for command `open_shift`: "))
            << r.body;
    }
    EXPECT_EQ(h.count("shifts"), 0);
}

TEST_F(ShiftCommands, TheWithdrawalSpeaksTheCountersWords) {
    const auto cashier_token = h.session("CASHIER");
    const auto cashier = h.value("SELECT id FROM users WHERE username = 'user1'");
    const auto closed = [&] {
        auto conn = h.state.db.lock();
        return test_support::insert_shift(*conn, {.cashier_id = cashier, .status = "CLOSED"});
    }();
    data("open_shift",
         {{"sessionToken", cashier_token}, {"cashierId", cashier}, {"openingCashCents", 8750}});

    EXPECT_EQ(error("drawer_owner_withdrawal",
                    {{"sessionToken", cashier_token}, {"input", {{"amountCents", 50000}}}}),
              json({{"code", "DRAWER_INSUFFICIENT"},
                    {"message", "الدرج فيه 87.50 ج.م بس، والمطلوب 500.00 ج.م."}}));
    EXPECT_EQ(
        error("drawer_owner_withdrawal", {{"sessionToken", cashier_token},
                                          {"input", {{"amountCents", 5}, {"shiftId", closed}}}}),
        json({{"code", "AUTH_FORBIDDEN"}, {"message", "العملية دي للمالك أو المدير بس."}}));
    EXPECT_EQ(
        error("drawer_owner_withdrawal",
              {{"sessionToken", cashier_token}, {"input", {{"amountCents", 0}}}}),
        json({{"code", "OWNER_WITHDRAWAL_ERROR"}, {"message", "المبلغ لازم يكون أكبر من صفر."}}));
    EXPECT_EQ(error("record_drawer_pay_in",
                    {{"sessionToken", cashier_token},
                     {"input", {{"shiftId", closed}, {"amountCents", 5}, {"reason", "r"}}}}),
              json({{"code", "RECORD_PAY_IN_ERROR"},
                    {"message", "Database error: Shift is already closed"}}));
}

TEST_F(ShiftCommands, AFailedShiftReadAnswersTheDatabaseError) {
    const auto token = h.session("OWNER");
    {
        auto conn = h.state.db.lock();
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
