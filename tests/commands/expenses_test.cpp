/*
 * Sends expense commands as JSON and compares their answers with the drawer cash and rows they
 * leave behind. A test first takes session tokens from h; data then yields the payload of an
 * accepted call, error the code and message of a refused one, and h.call the raw reply. The first
 * test carries one shift and its records from step to step, so its order matters. The other two
 * look at the exact shape of an answer and at which check refuses a bad call first.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/shifts/drawer_cash.hpp"
#include "support/command_calls.hpp"

namespace {

using nlohmann::json;

// Category ids the database must already hold, since no test here creates them. Id 3 is tied to
// its Arabic name by the categoryName check below.
constexpr std::int64_t kRepairs = 3;
constexpr std::int64_t kRent = 11;

class ExpenseCommands : public test_support::CommandCalls {
protected:
    // Asks the shift code directly instead of a command, so the figure doesn't depend on the
    // answers being tested. The connection is held only until the return, before the next command
    // runs.
    std::int64_t expected_cash(std::int64_t shift) {
        auto conn = h.state.db.lock();
        return shifts::expected_drawer_cash(*conn, shift).expected_cash_cents;
    }
    // Builds a complete input without a receipt reference or a shift. The first comes back as
    // null, and the second has to be found by the command itself.
    static json expense(std::int64_t category, std::int64_t cents, std::string_view source,
                        std::string_view payee) {
        return {{"categoryId", category},
                {"amountCents", cents},
                {"paymentSource", source},
                {"payee", payee},
                {"description", "as said"}};
    }
};

// The counter's expenses of one day through the router: the plumber from the drawer, the rent
// from the safe, a wrong entry cancelled; the drawer and the list agree after each step.
TEST_F(ExpenseCommands, ADayOfExpensesFromTheDrawerAndTheSafe) {
    const auto cashier_token = h.session("CASHIER");
    // The user names follow the order in which the sessions were made: user1 belongs to the first,
    // user2 to the second. Swapping the session calls would break these lookups.
    const auto cashier = h.value("SELECT id FROM users WHERE username = 'user1'");
    const auto owner_token = h.session("OWNER");
    const auto owner = h.value("SELECT id FROM users WHERE username = 'user2'");

    const std::int64_t shift = data("open_shift", {{"sessionToken", cashier_token},
                                                   {"cashierId", cashier},
                                                   {"openingCashCents", 50000}})["id"];

    const auto plumber = data("create_operational_expense",
                              {{"sessionToken", cashier_token},
                               {"input", expense(kRepairs, 15000, "CASHIER_DRAWER", "السباك")}});
    const auto number = plumber["expenseNumber"].get<std::string>();
    // The first expense recorded gets the suffix 0001; the part between prefix and suffix is left
    // unchecked.
    EXPECT_TRUE(number.starts_with("EXP-") && number.ends_with("-0001")) << number;
    // The input named no shift, so this shows that a drawer expense is attached to the cashier's
    // open one.
    EXPECT_EQ(plumber["shiftId"], shift);
    EXPECT_EQ(plumber["cashierName"], "Full user1");
    EXPECT_EQ(plumber["categoryName"], "صيانة وإصلاحات");
    // 50000 opening cash minus 15000 for the plumber leaves 35000.
    EXPECT_EQ(expected_cash(shift), 35000);

    const auto rent = data("create_operational_expense",
                           {{"sessionToken", owner_token},
                            {"input", expense(kRent, 800000, "EXTERNAL_SAFE", "صاحب المحل")}});
    // Money from the safe belongs to no shift, so even 800000, far above the drawer's content,
    // leaves the expected cash at 35000.
    EXPECT_TRUE(rent["shiftId"].is_null());
    EXPECT_EQ(expected_cash(shift), 35000);

    const auto wrong = data("create_operational_expense",
                            {{"sessionToken", cashier_token},
                             {"input", expense(kRepairs, 2000, "CASHIER_DRAWER", "غلط")}});
    EXPECT_EQ(expected_cash(shift), 33000);

    // The input is well formed and the expense exists, so the role alone causes this refusal. The
    // owner's cancel of the same id then succeeds, which shows that the refused call changed
    // nothing.
    EXPECT_EQ(error("cancel_operational_expense",
                    {{"sessionToken", cashier_token},
                     {"input", {{"expenseId", wrong["id"]}, {"reason", "typed twice"}}}}),
              json({{"code", "CANCEL_EXPENSE_ERROR"},
                    {"message", "Access denied: Owner privilege required for this operation"}}));
    // The array form of the input.
    const auto cancelled =
        data("cancel_operational_expense",
             {{"sessionToken", owner_token}, {"input", json::array({wrong["id"], "typed twice"})}});
    // The array held the id first and the reason second. Cancelling gives the 2000 back to the
    // drawer: 33000 + 2000 = 35000.
    EXPECT_EQ(cancelled["status"], "CANCELLED");
    EXPECT_EQ(cancelled["cancelledBy"], owner);
    EXPECT_EQ(expected_cash(shift), 35000);
    // A cancel works once per expense; a second one is refused with the id in the message.
    EXPECT_EQ(error("cancel_operational_expense",
                    {{"sessionToken", owner_token},
                     {"input", {{"expenseId", wrong["id"]}, {"reason", "again"}}}}),
              json({{"code", "CANCEL_EXPENSE_ERROR"},
                    {"message", fmt::format("Expense {} has already been cancelled",
                                            wrong["id"].get<std::int64_t>())}}));

    // An empty filter still lists cancelled rows and those recorded by other users: the cashier
    // sees the owner's rent too. The latest entry comes first. The size is asserted so that the
    // indexes below are valid.
    const auto all = data("list_operational_expenses",
                          {{"sessionToken", cashier_token}, {"filter", json::object()}});
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[0]["id"], wrong["id"]);
    EXPECT_EQ(all[0]["status"], "CANCELLED");
    EXPECT_EQ(all[2], plumber) << "the list row is the record the recording answered";
    // A null categoryId means no category filter, so repairs and rent both count: 15000 + 800000 =
    // 815000, without the cancelled 2000.
    const auto committed = data("list_operational_expenses",
                                {{"sessionToken", owner_token},
                                 {"filter", {{"status", "COMMITTED"}, {"categoryId", nullptr}}}});
    std::int64_t total = 0;
    for (const auto& e : committed) total += e["amountCents"].get<std::int64_t>();
    EXPECT_EQ(total, 815000);
    // The plumber and the cancelled entry; cancelling doesn't detach an expense from its shift.
    EXPECT_EQ(data("list_operational_expenses",
                   {{"sessionToken", owner_token}, {"filter", {{"shiftId", shift}}}})
                  .size(),
              2U);
}

TEST_F(ExpenseCommands, TheAnswerCarriesAllEighteenKeysInOrder) {
    const auto token = h.session("OWNER");
    const auto r = h.call(
        "create_operational_expense",
        {{"sessionToken", token}, {"input", expense(kRent, 100, "BANK_TRANSFER", "landlord")}});
    // The raw body is parsed as ordered_json because plain json sorts its keys by name, which
    // would hide the order they were sent in.
    const auto reply = nlohmann::ordered_json::parse(r.body);
    std::vector<std::string> keys;
    for (const auto& [k, v] : reply["data"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "expenseNumber", "categoryId", "categoryName", "amountCents",
                        "paymentSource", "shiftId", "cashierId", "cashierName", "authorizedBy",
                        "payee", "description", "receiptReference", "status", "cancelledAt",
                        "cancelledBy", "cancellationReason", "createdAt"}));
    // A key without a value is sent as null rather than left out.
    EXPECT_TRUE(reply["data"]["receiptReference"].is_null());
}

TEST_F(ExpenseCommands, SessionsScreensAndArgumentsAreCheckedFirst) {
    const auto cashier = h.session("CASHIER");
    const auto manager = h.session("MANAGER");
    const auto safe = expense(kRent, 100, "EXTERNAL_SAFE", "p");

    // Unlike an optional key, filter must be present even when it filters nothing. This kind of
    // refusal has plain text as its body instead of a code and message.
    const auto rejected = h.call("list_operational_expenses", {{"sessionToken", cashier}});
    EXPECT_TRUE(rejected.rejected);
    EXPECT_EQ(rejected.body,
              "invalid args `filter` for command `list_operational_expenses`: command "
              "list_operational_expenses missing required key filter");
    EXPECT_TRUE(
        h.call("create_operational_expense", {{"sessionToken", cashier}, {"input", nullptr}})
            .rejected);
    // The token matches no session, yet the complaint is about the input: argument shape is
    // checked before the session. One element is too few for a record of two.
    const auto short_array = h.call("cancel_operational_expense",
                                    {{"sessionToken", "nobody"}, {"input", json::array({1})}});
    EXPECT_TRUE(short_array.rejected);
    EXPECT_NE(short_array.body.find("struct CancelExpenseDto with 2 elements"), std::string::npos)
        << short_array.body;
    const auto no_reason = h.call("cancel_operational_expense",
                                  {{"sessionToken", "nobody"}, {"input", {{"expenseId", 1}}}});
    EXPECT_NE(no_reason.body.find("missing field `reason`"), std::string::npos) << no_reason.body;

    // Here the input is valid, so the blank token is what gets refused.
    EXPECT_EQ(error("create_operational_expense", {{"sessionToken", " "}, {"input", safe}}),
              json({{"code", "AUTH_ERROR"}, {"message", "Session is invalid or has expired"}}));
    // The role refusal wins, and the unknown key extra draws no complaint.
    EXPECT_EQ(error("create_expense_category",
                    {{"sessionToken", manager}, {"input", {{"name", "x"}, {"extra", 1}}}}),
              json({{"code", "CREATE_EXPENSE_CATEGORY_ERROR"},
                    {"message", "Access denied: Owner privilege required for this operation"}}));
    // The sources accepted elsewhere in these tests are CASHIER_DRAWER, EXTERNAL_SAFE and
    // BANK_TRANSFER; SAFE is none of them.
    EXPECT_EQ(
        error("create_operational_expense",
              {{"sessionToken", cashier}, {"input", expense(kRent, 100, "SAFE", "p")}})["message"],
        "مصدر الدفع لازم يكون الدرج أو الخزنة أو تحويل بنكي.");

    // The cashier role loses the expenses screen: both expense commands refuse, the categories
    // still list.
    {
        // The cashier's existing token is used again below, so the new row has to take effect on a
        // running session, without a new login. The block lets go of the connection before those
        // calls.
        auto conn = h.state.db.lock();
        conn->exec(
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
            "VALUES ('CASHIER', 'EXPENSES', 0, '2026-01-01 00:00:00')");
    }
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"create_operational_expense", {{"input", safe}}},
             {"list_operational_expenses", {{"filter", json::object()}}}}) {
        auto with_token = args;
        with_token["sessionToken"] = cashier;
        const auto e = error(name, with_token);
        EXPECT_EQ(e["code"], "AUTH_FORBIDDEN") << name;
        EXPECT_TRUE(e["message"].get<std::string>().starts_with("Access denied: ")) << name;
    }
    EXPECT_EQ(
        data("list_expense_categories", {{"sessionToken", cashier}, {"activeOnly", true}}).size(),
        12U);
    // None of the refused creates, whether for null input, blank token, unknown source or closed
    // screen, left a row behind.
    EXPECT_EQ(h.count("operational_expenses"), 0);
}

}  // namespace
