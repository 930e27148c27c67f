/*
 * Sends the customer, balance and loyalty commands through the command harness and compares their
 * replies, mostly as exact JSON text. The fixture gives the harness the customer command rows, and
 * the tests then open sessions, call commands and query the database through `h`. Within a test
 * the calls build on one another: a customer saved early is topped up, adjusted and read back
 * later, so moving a step changes what the later ones should answer. Together the tests cover the
 * ordinary path at the counter, the exact shape of replies and errors, and the refusals for
 * session, role and arguments.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/customers.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/command_calls.hpp"

namespace {

using nlohmann::json;

std::vector<app::CommandRow> customer_rows() {
    const auto rows = commands::customers::rows();
    return {rows.begin(), rows.end()};
}

class CustomerCommands : public test_support::CommandCalls {
protected:
    CustomerCommands() : CommandCalls(customer_rows()) {}

    // The name is pasted into the SQL text unescaped, so it must hold no single quote.
    std::int64_t user_id(const std::string& username) {
        return h.value("SELECT id FROM users WHERE username = '" + username + "'");
    }
};

// The counter's road: a cashier on shift finds nobody under the number, creates the customer,
// tops up 100 in cash with the store's bonus, and reads the balance and the ledger back.
TEST_F(CustomerCommands, ACashierOnShiftCreatesACustomerAndTopsUpWithABonus) {
    // The owner's session is opened before the cashier's, which makes the cashier the second user:
    // the lookup of "user2" here and the name "Full user2" in the ledger depend on that order.
    const std::string owner = h.session("OWNER");
    const std::string cashier = h.session("CASHIER");
    const auto cashier_id = user_id("user2");
    // The cash top-up is booked on this shift; the drawer check at the end expects its id.
    db::run(*h.conn, "INSERT INTO shifts (cashier_id, opening_cash_cents) VALUES (?1, 0)",
            cashier_id);
    // Read straight after the insert, because a later insert on the same connection can replace
    // the value.
    const auto shift = h.conn->last_insert_rowid();
    // Without this row the cashier is refused on the customers screen, as the last test of the
    // file shows for `balance_history`.
    db::run(*h.conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
            "VALUES ('CASHIER', 'CUSTOMERS', 1, datetime('now'))");
    // A bonus of 10% applies to top-ups from 5000 cents. The 10000 paid below is over that
    // minimum, so it earns 10000 * 10 / 100 = 1000 and the balance becomes 11000.
    data("set_balance_settings",
         {{"sessionToken", owner}, {"settings", {{"bonusPercent", 10}, {"bonusMinCents", 5000}}}});

    // An unknown number is a successful reply with null data, not an error.
    EXPECT_TRUE(
        data("customer_find", {{"sessionToken", cashier}, {"phone", "010 1234 5678"}}).is_null());
    // The number is sent in its international form and must come back in the local one: the spaces
    // go and "+20" gives way to "0". The spaces around the name are there to be trimmed, which the
    // search below confirms.
    const auto created =
        data("customer_save",
             {{"sessionToken", cashier}, {"phone", "+20 10 1234 5678"}, {"name", " Mona "}});
    const std::int64_t id = created["id"];
    EXPECT_EQ(created["phone"], "01012345678");
    EXPECT_EQ(created["balanceCents"], 0);

    const auto r = h.call("balance_top_up", {{"sessionToken", cashier},
                                             {"customerId", id},
                                             {"amountCents", 10000},
                                             {"method", "CASH"}});
    EXPECT_EQ(r.body, R"({"success":true,"data":{"paidCents":10000,"bonusCents":1000,)"
                      R"("balanceCents":11000}})");

    const auto found = data("customer_find", {{"sessionToken", cashier}, {"phone", "01012345678"}});
    EXPECT_EQ(found["id"], id);
    EXPECT_EQ(found["balanceCents"], 11000);
    EXPECT_EQ(found["name"], "Mona");

    const auto history = data("balance_history", {{"sessionToken", cashier}, {"customerId", id}});
    ASSERT_EQ(history.size(), 2u);
    // The keys of a ledger entry in the order they are sent.
    const std::vector<std::string> keys{"id",          "deltaCents", "reason",    "orderId",
                                        "orderNumber", "paidMethod", "paidCents", "note",
                                        "by",          "createdAt"};
    std::vector<std::string> got;
    // Parsed again as `ordered_json`, since plain `json` sorts an object's keys and would hide the
    // order under test.
    const auto raw = nlohmann::ordered_json::parse(
        h.call("balance_history", {{"sessionToken", cashier}, {"customerId", id}}).body);
    for (const auto& [k, v] : raw["data"][0].items()) got.push_back(k);
    EXPECT_EQ(got, keys);
    // One top-up writes two entries, listed newest first: the bonus of 1000, with no payment
    // method, then the 10000 paid in cash.
    EXPECT_EQ(history[0]["reason"], "BONUS");
    EXPECT_EQ(history[0]["deltaCents"], 1000);
    EXPECT_TRUE(history[0]["paidMethod"].is_null());
    EXPECT_EQ(history[1]["reason"], "TOPUP");
    EXPECT_EQ(history[1]["deltaCents"], 10000);
    EXPECT_EQ(history[1]["paidMethod"], "CASH");
    EXPECT_EQ(history[1]["paidCents"], 10000);
    EXPECT_EQ(history[1]["by"], "Full user2");
    EXPECT_EQ(data("balance_outstanding", {{"sessionToken", cashier}}), 11000);

    // The drawer takes in the 10000 paid, not the 11000 credited, because the bonus is no cash. In
    // SQL a null joined with || makes the whole text null, so a missing shift or authorizer would
    // fail this check too.
    EXPECT_EQ(h.text("SELECT movement_type || ' ' || amount_cents || ' ' || reason || ' ' || "
                     "shift_id || ' ' || authorized_by FROM cash_drawer_movements"),
              "PAY_IN 10000 شحن رصيد عميل #" + std::to_string(id) + " " + std::to_string(shift) +
                  " " + std::to_string(cashier_id));
}

TEST_F(CustomerCommands, ReplyShapesAndErrorCodes) {
    const std::string owner = h.session("OWNER");
    // The first customer in the database, so it gets id 1, which the cases below use.
    const auto saved = h.call(
        "customer_save",
        {{"sessionToken", owner}, {"phone", "01012345678"}, {"name", "Ali"}, {"notes", nullptr}});
    EXPECT_EQ(saved.body.substr(0, 80),
              std::string(R"({"success":true,"data":{"id":1,"phone":"01012345678","name":"Ali",)"
                          R"("notes":null,"visits":0,)")
                  .substr(0, 80));
    // The text stops at the opening quote of `createdAt`, whose value differs from run to run.
    EXPECT_NE(saved.body.find(R"("stamps":0,"rewardAfter":0,"rewardReady":false,"createdAt":")"),
              std::string::npos);

    // The stamp card counts categories that exist.
    h.conn->exec("INSERT INTO categories (id, name) VALUES (1, 'مشروبات'), (3, 'حلويات')");

    // The cases run in this order on one database. `balance_adjust` credits 250 without a shift,
    // and `balance_outstanding` at the end reports that same 250. A cash-out of 0 is refused for
    // its amount, while one of 5 gets as far as the missing shift. Settings written as a bare list
    // are read by position: {10, 5000} is a percent of 10 and a minimum of 5000. Repeated category
    // ids are kept as sent.
    const struct {
        const char* command;
        json args;
        std::string body;
    } cases[] = {
        {"customer_find",
         {{"phone", "12"}},
         R"({"success":false,"error":{"code":"CUSTOMER_FIND_ERROR","message":"رقم التليفون مش مظبوط."}})"},
        {"customer_update",
         {{"customerId", 9}, {"name", "X"}},
         R"({"success":false,"error":{"code":"CUSTOMER_UPDATE_ERROR","message":"العميل ده مش موجود."}})"},
        {"loyalty_settings", json::object(),
         R"({"success":true,"data":{"enabled":false,"rewardAfter":9,"categoryIds":[]}})"},
        {"set_loyalty_settings",
         {{"settings", {true, 1, json::array()}}},
         R"({"success":false,"error":{"code":"SET_LOYALTY_SETTINGS_ERROR","message":"عدد المشتريات قبل المكافأة لازم يكون من 2 لـ 50."}})"},
        {"set_loyalty_settings",
         {{"settings", {{"enabled", true}, {"rewardAfter", 5}, {"categoryIds", {3, 3, 1}}}}},
         R"({"success":true,"data":{"enabled":true,"rewardAfter":5,"categoryIds":[3,3,1]}})"},
        {"set_loyalty_settings",
         {{"settings", {{"enabled", true}, {"rewardAfter", 5}, {"categoryIds", {3, 2}}}}},
         R"({"success":false,"error":{"code":"SET_LOYALTY_SETTINGS_ERROR","message":"قسم من أقسام كارت الولاء غير موجود."}})"},
        {"customer_adjust_stamps",
         {{"customerId", 1}, {"delta", -1}},
         R"({"success":false,"error":{"code":"CUSTOMER_ADJUST_STAMPS_ERROR","message":"الرصيد مينفعش يبقى بالسالب."}})"},
        {"balance_cash_out",
         {{"customerId", 1}, {"amountCents", 0}, {"note", ""}},
         R"({"success":false,"error":{"code":"BALANCE_CASH_OUT_ERROR","message":"مبلغ الرد لازم يكون أكبر من صفر."}})"},
        {"balance_cash_out",
         {{"customerId", 1}, {"amountCents", 5}, {"note", ""}},
         R"({"success":false,"error":{"code":"BALANCE_CASH_OUT_ERROR","message":"Active shift required for operation"}})"},
        {"balance_adjust",
         {{"customerId", 1}, {"deltaCents", 250}, {"note", "gift"}},
         R"({"success":true,"data":250})"},
        {"balance_top_up",
         {{"customerId", 1}, {"amountCents", 100}, {"method", "BALANCE"}},
         R"({"success":false,"error":{"code":"BALANCE_TOPUP_ERROR","message":"طريقة دفع الشحن مش معروفة."}})"},
        {"balance_settings", json::object(),
         R"({"success":true,"data":{"bonusPercent":0,"bonusMinCents":0}})"},
        {"set_balance_settings",
         {{"settings", {10, 5000}}},
         R"({"success":true,"data":{"bonusPercent":10,"bonusMinCents":5000}})"},
        {"balance_outstanding", json::object(), R"({"success":true,"data":250})"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args["sessionToken"] = owner;
        EXPECT_EQ(h.call(c.command, args).body, c.body) << c.command;
    }
}

TEST_F(CustomerCommands, RefusalsOfSessionRoleAndArguments) {
    const std::string cashier = h.session("CASHIER");
    // An unknown session answers with the shared code AUTH_ERROR; the role refusals below carry
    // the code of the command's own group.
    EXPECT_EQ(
        h.call("balance_settings", {{"sessionToken", "nope"}}).body,
        R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})");
    EXPECT_EQ(
        h.call("set_balance_settings", {{"sessionToken", cashier}, {"settings", {10, 0}}}).body,
        R"({"success":false,"error":{"code":"BALANCE_SETTINGS_ERROR","message":"Access denied: Owner privilege required for this operation"}})");
    // This cashier has no CUSTOMERS permission row, unlike the one in the first test.
    EXPECT_EQ(
        h.call("balance_history", {{"sessionToken", cashier}, {"customerId", 1}}).body,
        R"({"success":false,"error":{"code":"BALANCE_HISTORY_ERROR","message":"Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات»."}})");

    // Each entry breaks the type or presence of an argument: an id sent as text or as a fraction,
    // even 1.0, a null name, a percent of 10.5 or "10", a number for a flag, and a cash-out
    // without its note.
    const struct {
        const char* command;
        json args;
    } rejected[] = {
        {"balance_history", {{"customerId", "1"}}},
        {"balance_history", {{"customerId", 3.5}}},
        {"customer_save", {{"phone", "0101"}, {"name", nullptr}}},
        {"customer_update", {{"customerId", 1.0}, {"name", "x"}}},
        {"set_balance_settings", {{"settings", {{"bonusPercent", 10.5}, {"bonusMinCents", 0}}}}},
        {"set_balance_settings", {{"settings", {{"bonusPercent", "10"}, {"bonusMinCents", 0}}}}},
        {"set_loyalty_settings",
         {{"settings", {{"enabled", 1}, {"rewardAfter", 5}, {"categoryIds", json::array()}}}}},
        {"balance_cash_out", {{"customerId", 1}, {"amountCents", 5}}},
    };
    // The cashier may not change the balance settings, yet those entries too are rejected for
    // their arguments, so the arguments are read before the role is checked. Such a rejection is
    // plain text, not a JSON envelope.
    for (const auto& c : rejected) {
        auto args = c.args;
        args["sessionToken"] = cashier;
        const auto r = h.call(c.command, args);
        EXPECT_TRUE(r.rejected) << c.command << " " << c.args.dump() << " " << r.body;
        EXPECT_TRUE(r.body.starts_with("invalid args `")) << r.body;
    }
}

}  // namespace
