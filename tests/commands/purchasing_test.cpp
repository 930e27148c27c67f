/*
 * Drives the supplier, purchase invoice and supplier payment commands through the router, then
 * tests their argument readers on their own. The main test follows one purchase in a fixed order:
 * supplier, material, draft, receipt, shift, two payments, and the balances that must result. Each
 * step uses ids returned by earlier ones, so the order cannot be changed freely. The other router
 * tests cover refusals by role, removal of suppliers, and edits of suppliers and drafts. The
 * reader tests need neither session nor database, since they build the arguments directly and
 * compare the refusal texts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/drawer_supplier/supplier_payment.hpp"
#include "application/purchasing/records.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "commands/framework/args.hpp"
#include "commands/purchasing.hpp"
#include "support/command_calls.hpp"

namespace {

using nlohmann::json;

class PurchasingCommands : public test_support::CommandCalls {};

// The owner's purchase of milk, through the bridge's router, from the new supplier to what is
// owed and what the drawer should hold.
TEST_F(PurchasingCommands, TheOwnerBuysMilkAndPaysHalfFromTheDrawerAndHalfByTransfer) {
    const auto owner = h.session("OWNER");
    const auto cashier = h.session("CASHIER");
    // open_shift below needs the cashier's user id, which the session token does not give, so it
    // is looked up by the username of the second session opened here.
    const std::int64_t cashier_id = h.value("SELECT id FROM users WHERE username = 'user2'");

    // The padded name must come back trimmed. The search for "555" further down can match only the
    // phone number, since the name has no digits.
    const auto supplier = data(
        "create_supplier",
        {{"sessionToken", owner}, {"input", {{"name", " Nile Dairy "}, {"phone", "0100 555"}}}});
    EXPECT_EQ(supplier["name"], "Nile Dairy");
    EXPECT_EQ(supplier["currentBalanceCents"], 0);
    const std::int64_t supplier_id = supplier["id"];
    EXPECT_EQ(
        data("list_suppliers", {{"sessionToken", cashier}, {"filter", {{"search", "555"}}}}).size(),
        1u)
        << "the drawer dialog lists suppliers for any signed-in role";

    // Milk kept in millilitres: 5 litres at 15 pounds a litre.
    const auto milk = data("create_raw_material", {{"sessionToken", owner},
                                                   {"input",
                                                    {{"sku", "MILK"},
                                                     {"name", "Milk"},
                                                     {"category", "DAIRY"},
                                                     {"baseUnit", "ML"},
                                                     {"initialStockMilli", 5'000'000},
                                                     {"costPerBaseUnitMilliCents", 1500}}}});
    // Quantities are in thousandths of the base unit and costs in thousandths of a cent. 5 litres
    // are 5,000 ml, stored as 5,000,000; 15 pounds a litre is 1,500 cents for 1,000 ml, or 1.5
    // cents a ml, stored as 1500.
    const std::int64_t milk_id = milk["id"];

    // 20 litres at 18 pounds a litre: 360 pounds.
    const auto draft = data(
        "create_purchase_invoice",
        {{"sessionToken", owner},
         {"input",
          {{"supplierId", supplier_id},
           {"invoiceDate", "2026-03-02"},
           {"taxCents", 0},
           {"items", json::array({json::array({milk_id, 20'000'000, 1800, nullptr, nullptr})})}}}});
    EXPECT_EQ(draft["status"], "DRAFT");
    // Quantity times unit cost is divided by a million, a thousand for each scaled factor:
    // 20,000,000 × 1800 / 1,000,000 = 36,000 cents.
    EXPECT_EQ(draft["totalCostCents"], 36000);
    // The invoice price of 1800 is above the material's current cost of 1500, yet this rise of 20
    // percent gives no warning. Asked before the receipt, because receiving changes the material's
    // cost.
    EXPECT_TRUE(
        data("purchase_price_warnings", {{"sessionToken", owner}, {"id", draft["id"]}}).empty());

    // After the receipt the whole total is open for payment and the goods are in stock: 5,000,000
    // + 20,000,000 = 25,000,000.
    const auto received =
        data("receive_purchase_invoice", {{"sessionToken", owner}, {"id", draft["id"]}});
    EXPECT_EQ(received["status"], "RECEIVED");
    EXPECT_EQ(received["remainingAmountCents"], 36000);
    const auto stocked = data("get_raw_material", {{"sessionToken", owner}, {"id", milk_id}});
    EXPECT_EQ(stocked["currentStockMilli"], 25'000'000);
    // In stored units: (5,000,000 × 1500 + 20,000,000 × 1800) / 25,000,000 = 1740. The average is
    // weighted by quantity; a plain mean of the two prices would give 1650.
    EXPECT_EQ(stocked["costPerBaseUnitMilliCents"], 1740) << "(5 l × 15 + 20 l × 18) / 25 l";

    // The cashier's shift, with 200 pounds of float.
    const auto shift =
        data("open_shift",
             {{"sessionToken", cashier}, {"cashierId", cashier_id}, {"openingCashCents", 20000}});
    const std::int64_t shift_id = shift["id"];

    // One cent more than the float of 20,000 is refused. No shift id is sent, so the cashier's own
    // open shift is the one checked. This must come before the payment below, which lowers the
    // cash and would change the amount in the message.
    const auto short_drawer = error(
        "drawer_pay_supplier", {{"sessionToken", cashier},
                                {"input", {{"supplierId", supplier_id}, {"amountCents", 20001}}}});
    EXPECT_EQ(short_drawer, json({{"code", "DRAWER_INSUFFICIENT"},
                                  {"message", "الدرج فيه 200.00 ج.م بس، والمطلوب 200.01 ج.م."}}));

    // Half from the drawer: 180 pounds, paid by the owner from the cashier's open shift.
    const auto from_drawer = data("drawer_pay_supplier", {{"sessionToken", owner},
                                                          {"input",
                                                           {{"supplierId", supplier_id},
                                                            {"amountCents", 18000},
                                                            {"shiftId", shift_id},
                                                            {"idempotencyKey", "drawer-1"}}}});
    // The owner has opened no shift here, so the request names the cashier's shift, and the money
    // is recorded as coming from that drawer.
    EXPECT_EQ(from_drawer["cashDrawerSource"], "CASHIER_DRAWER");
    // A drawer payment made without an invoice lowers the supplier's balance but belongs to no
    // invoice, so it has to be linked in a separate call before it can count towards one.
    EXPECT_TRUE(from_drawer["purchaseInvoiceId"].is_null());
    const auto linked = data(
        "supplier_payment_link",
        {{"sessionToken", owner}, {"paymentId", from_drawer["id"]}, {"invoiceId", draft["id"]}});
    EXPECT_EQ(linked["purchaseInvoiceId"], draft["id"]);

    // The other half by transfer against the invoice.
    const auto transfer = data("record_supplier_payment", {{"sessionToken", owner},
                                                           {"input",
                                                            {{"supplierId", supplier_id},
                                                             {"purchaseInvoiceId", draft["id"]},
                                                             {"paymentMethod", "BANK_TRANSFER"},
                                                             {"amountCents", 18000},
                                                             {"idempotencyKey", "pay-1"}}}});
    // This payment names its invoice from the start, so it needs no linking. Its idempotency key
    // differs from the drawer payment's, although supplier and amount are the same.
    EXPECT_EQ(transfer["paymentMethod"], "BANK_TRANSFER");

    const auto invoice =
        data("get_purchase_invoice", {{"sessionToken", owner}, {"id", draft["id"]}});
    // 18,000 linked from the drawer plus 18,000 by transfer cover the 36,000. Without the linking
    // step the invoice would still have 18,000 open.
    EXPECT_EQ(invoice["paymentStatus"], "PAID");
    EXPECT_EQ(invoice["remainingAmountCents"], 0);

    const auto statement =
        data("get_supplier_statement", {{"sessionToken", owner}, {"supplierId", supplier_id}});
    EXPECT_EQ(statement["currentBalanceCents"], 0);
    // Type and running balance are collected in the order given, oldest first: 36,000 owed, then
    // 18,000, then 0. Three entries, so linking the payment must not add one of its own.
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (const auto& e : statement["entries"]) {
        entries.emplace_back(e["entryType"], e["balanceAfterCents"]);
    }
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::int64_t>>{
                           {"INVOICE", 36000}, {"PAYMENT", 18000}, {"PAYMENT", 0}}));

    // The full object is compared. The paid invoice appears in neither invoice count, while the
    // supplier still counts as active with a balance of zero.
    EXPECT_EQ(data("get_payable_summary", {{"sessionToken", owner}}),
              json({{"totalOutstandingPayablesCents", 0},
                    {"activeSuppliersCount", 1},
                    {"unpaidInvoicesCount", 0},
                    {"partiallyPaidInvoicesCount", 0}}));
    auto conn = h.state.db.lock();
    // 20,000 of float less the 18,000 paid in cash leaves 2,000. The bank transfer must not touch
    // the drawer, and neither may the refused attempt to pay 20,001.
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, shift_id).expected_cash_cents, 2000);
}

TEST_F(PurchasingCommands, ScreensAndCodes) {
    const auto cashier = h.session("CASHIER");
    const auto forbidden =
        "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← "
        "الصلاحيات».";
    // The session token is left out of the rows because the loop adds the same one to each.
    struct Case {
        const char* command;
        json args;
        std::string code;
    };
    // The message is the same throughout, but the code is not: the reading commands answer
    // AUTH_FORBIDDEN, while create_supplier and receive_purchase_invoice answer with their own
    // code. No record with id 1 has been created, so a refusal instead of "not found" shows that
    // the screen is checked before the lookup.
    const std::vector<Case> cases{
        {"get_supplier", {{"id", 1}}, "AUTH_FORBIDDEN"},
        {"get_supplier_statement", {{"supplierId", 1}}, "AUTH_FORBIDDEN"},
        {"get_purchase_invoice", {{"id", 1}}, "AUTH_FORBIDDEN"},
        {"list_purchase_invoices", {{"filter", json::object()}}, "AUTH_FORBIDDEN"},
        {"get_payable_summary", json::object(), "AUTH_FORBIDDEN"},
        {"purchase_price_warnings", {{"id", 1}}, "AUTH_FORBIDDEN"},
        {"create_supplier", {{"input", {{"name", "X"}}}}, "CREATE_SUPPLIER_ERROR"},
        {"receive_purchase_invoice", {{"id", 1}}, "RECEIVE_PURCHASE_INVOICE_ERROR"},
    };
    // Each case is copied on purpose: the table is const and the token has to be added to the
    // arguments.
    for (auto c : cases) {
        c.args["sessionToken"] = cashier;
        EXPECT_EQ(error(c.command, c.args), json({{"code", c.code}, {"message", forbidden}}))
            << c.command;
    }
    // These two commands do not use the screen message. Each has its own fixed text naming the
    // owner or manager, under AUTH_FORBIDDEN.
    const std::string fixed = "العملية دي للمالك أو المدير بس.";
    EXPECT_EQ(error("supplier_unlinked_payments", {{"sessionToken", cashier}, {"supplierId", 1}}),
              json({{"code", "AUTH_FORBIDDEN"}, {"message", fixed}}));
    EXPECT_EQ(error("supplier_remove", {{"sessionToken", cashier}, {"supplierId", 1}}),
              json({{"code", "AUTH_FORBIDDEN"}, {"message", "المسح للمالك أو المدير بس."}}));
    // An unknown token is a different failure from a role without access, so it has another code,
    // even on a list that any signed-in role may read.
    EXPECT_EQ(
        error("list_suppliers", {{"sessionToken", "nope"}, {"filter", json::object()}})["code"],
        "AUTH_ERROR");
    const auto owner = h.session("OWNER");
    // The owner passes the access check, so the missing record is reported under the command's own
    // code. For supplier_remove that code is REMOVE_ERROR, not a name built from the command.
    EXPECT_EQ(error("get_purchase_invoice", {{"sessionToken", owner}, {"id", 5}}),
              json({{"code", "GET_PURCHASE_INVOICE_ERROR"},
                    {"message", "Purchase invoice with ID 5 was not found"}}));
    EXPECT_EQ(error("supplier_remove", {{"sessionToken", owner}, {"supplierId", 9}}),
              json({{"code", "REMOVE_ERROR"}, {"message", "Supplier with ID 9 was not found"}}));
}

TEST_F(PurchasingCommands, SupplierRemovalDeletesOrDeactivates) {
    const auto owner = h.session("OWNER");
    // Creates a supplier with nothing but a name and returns its id; the braces convert the json
    // number to the integer type.
    const auto make = [&](const char* name) {
        return std::int64_t{
            data("create_supplier", {{"sessionToken", owner}, {"input", {{"name", name}}}})["id"]};
    };
    const auto fresh = make("Fresh");
    const auto paid = make("Paid");
    // A single payment of 10 cents, tied to no invoice, is enough history to keep this supplier
    // from being deleted.
    data("record_supplier_payment", {{"sessionToken", owner},
                                     {"input",
                                      {{"supplierId", paid},
                                       {"paymentMethod", "CHECK"},
                                       {"amountCents", 10},
                                       {"idempotencyKey", "k"}}}});
    EXPECT_EQ(data("supplier_remove", {{"sessionToken", owner}, {"supplierId", fresh}}),
              json({{"outcome", "DELETED"}, {"message", "اتمسح المورد «Fresh»."}}));
    EXPECT_EQ(data("supplier_remove", {{"sessionToken", owner}, {"supplierId", paid}})["outcome"],
              "DEACTIVATED");
    // The tables confirm the two outcomes: the supplier with a payment stays as an inactive row,
    // while the one without history is gone.
    EXPECT_EQ(h.value("SELECT is_active FROM suppliers WHERE name = 'Paid'"), 0);
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM suppliers WHERE name = 'Fresh'"), 0);
}

// The edits of a supplier and of a draft, each through its row with the names the page sends.
TEST_F(PurchasingCommands, ASupplierAndADraftAreEditedAndTheDraftCancelled) {
    const auto owner = h.session("OWNER");
    const std::int64_t supplier =
        data("create_supplier", {{"sessionToken", owner}, {"input", {{"name", "Nile"}}}})["id"];
    // The update trims the name just as creation does, and it fills in a phone that was not given
    // before.
    const auto edited =
        data("update_supplier",
             {{"sessionToken", owner},
              {"input", {{"id", supplier}, {"name", " Nile Dairy "}, {"phone", "0100 555"}}}});
    EXPECT_EQ(edited["name"], "Nile Dairy");
    EXPECT_EQ(edited["phone"], "0100 555");
    EXPECT_EQ(data("toggle_supplier_active",
                   {{"sessionToken", owner}, {"id", supplier}, {"isActive", false}})["isActive"],
              false);
    // The stored flag is checked as well as the answer, which could repeat the request without the
    // row having changed.
    EXPECT_EQ(h.value("SELECT is_active FROM suppliers WHERE id = " + std::to_string(supplier)), 0);
    // Switched back on so that the purchase below is made from an active supplier.
    data("toggle_supplier_active", {{"sessionToken", owner}, {"id", supplier}, {"isActive", true}});

    const std::int64_t milk =
        data("create_raw_material", {{"sessionToken", owner},
                                     {"input",
                                      {{"sku", "MILK"},
                                       {"name", "Milk"},
                                       {"category", "DAIRY"},
                                       {"baseUnit", "ML"},
                                       {"initialStockMilli", 0},
                                       {"costPerBaseUnitMilliCents", 0}}}})["id"];
    // No tax is sent this time, so a draft can be made without it. The line is in array form:
    // material, quantity, unit cost, then two values that may be null.
    const std::int64_t draft =
        data("create_purchase_invoice",
             {{"sessionToken", owner},
              {"input",
               {{"supplierId", supplier},
                {"invoiceDate", "2026-03-02"},
                {"items",
                 json::array({json::array({milk, 20'000'000, 1800, nullptr, nullptr})})}}}})["id"];
    // The new items replace the old line instead of adding to it: 10,000,000 × 1800 / 1,000,000 =
    // 18,000 cents, where adding would give 54,000. The supplier is not part of the request.
    const auto updated = data(
        "update_purchase_invoice",
        {{"sessionToken", owner},
         {"input",
          {{"id", draft},
           {"invoiceDate", "2026-03-03"},
           {"notes", "نص الكمية"},
           {"items", json::array({json::array({milk, 10'000'000, 1800, nullptr, nullptr})})}}}});
    EXPECT_EQ(updated["invoiceDate"], "2026-03-03");
    EXPECT_EQ(updated["totalCostCents"], 18000);

    const auto cancelled = data("cancel_purchase_invoice",
                                {{"sessionToken", owner}, {"id", draft}, {"reason", "اتلغت"}});
    EXPECT_EQ(cancelled["status"], "CANCELLED");
    // The reason is looked for in the audit record's JSON details, and exactly one CANCEL record
    // may carry it.
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'CANCEL' AND "
                      "json_extract(details_json, '$.reason') = 'اتلغت'"),
              1);
    // CANCELLED is final, so cancelling again is refused as a transition. The call leaves out the
    // reason and still reaches that check, which shows the reason is optional.
    EXPECT_EQ(error("cancel_purchase_invoice", {{"sessionToken", owner}, {"id", draft}}),
              json({{"code", "CANCEL_PURCHASE_INVOICE_ERROR"},
                    {"message",
                     "Invalid purchase invoice state transition: from 'CANCELLED' "
                     "to 'CANCELLED'"}}));
}

// What the argument readers accept and refuse, record by record.
TEST(PurchasingArgs, ObjectAndArrayFormsTypesLengthsAndNull) {
    struct Case {
        const char* what;
        json input;
        std::string refusal;  // empty: accepted
    };
    // Turns the outcome into text so it fits the table: the refusal's message, or nothing when the
    // record is read. Any other type of exception is not caught and fails the test.
    const auto read_supplier = [](const json& v) -> std::string {
        try {
            app::Args("create_supplier", {{"input", v}})
                .required<purchasing::CreateSupplierDto>("input");
        } catch (const app::CallRejected& r) {
            return r.text();
        }
        return "";
    };
    const std::string head = "invalid args `input` for command `create_supplier`: ";
    // A record may come as an object or as an array by position. The object may leave out optional
    // fields, but the array needs all seven places, with null for the unused ones; six and eight
    // fail with different messages. A misspelt key is not reported itself, only the name it leaves
    // missing. A wrong type is reported ahead of a missing field, as the phone of 5 without a name
    // shows.
    const std::vector<Case> supplier_cases{
        {"the name alone", {{"name", "A"}}, ""},
        {"the name and six nulls",
         json::array({"A", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}), ""},
        {"six elements", json::array({"A", nullptr, nullptr, nullptr, nullptr, nullptr}),
         head + "invalid length 6, expected struct CreateSupplierDto with 7 elements"},
        {"eight elements",
         json::array({"A", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
         head + "invalid length 8, expected fewer elements in array"},
        {"no name", {{"nmae", "A"}}, head + "missing field `name`"},
        {"a null name", {{"name", nullptr}}, head + "invalid type: null, expected a string"},
        {"a number for a text",
         {{"name", "A"}, {"phone", 5}},
         head + "invalid type: integer `5`, expected a string"},
        {"a wrong type before the missing name",
         {{"phone", 5}},
         head + "invalid type: integer `5`, expected a string"},
        {"null for the record", nullptr,
         head + "invalid type: null, expected struct CreateSupplierDto"},
    };
    for (const auto& c : supplier_cases) EXPECT_EQ(read_supplier(c.input), c.refusal) << c.what;

    const auto read_payment = [](const json& v) -> std::string {
        try {
            app::Args("record_supplier_payment", {{"input", v}})
                .required<purchasing::RecordSupplierPaymentDto>("input");
        } catch (const app::CallRejected& r) {
            return r.text();
        }
        return "";
    };
    const std::string pay_head = "invalid args `input` for command `record_supplier_payment`: ";
    // The smallest record the reader accepts. The lower-case method and the amount of 0 show that
    // it checks form and type, not whether the payment makes sense.
    const json base{
        {"supplierId", 1}, {"paymentMethod", "cash"}, {"amountCents", 0}, {"idempotencyKey", "k"}};
    // Works on a copy of the base record, so each case differs from it in a single field and the
    // cases do not affect one another.
    const auto with = [&](const char* key, json value) {
        json v = base;
        v[key] = std::move(value);
        return v;
    };
    // The cash source must match one of two exact spellings, unlike the payment method, which is
    // read as free text. Integers must be written as such: even 1.0 is refused.
    // 9223372036854775808 is one more than the largest signed 64-bit value, so it is an integer of
    // the right kind but out of range, and gets "invalid value" rather than "invalid type".
    const std::vector<Case> payment_cases{
        {"lower-case method and amount 0 pass the reader", base, ""},
        {"a known source", with("cashDrawerSource", "EXTERNAL_SAFE"), ""},
        {"a source in small letters", with("cashDrawerSource", "cashier_drawer"),
         pay_head +
             "unknown variant `cashier_drawer`, expected `CASHIER_DRAWER` or `EXTERNAL_SAFE`"},
        {"a fraction for an integer", with("amountCents", 12.5),
         pay_head + "invalid type: floating point `12.5`, expected i64"},
        {"a whole number written with a fraction", with("supplierId", 1.0),
         pay_head + "invalid type: floating point `1.0`, expected i64"},
        {"above the 64-bit range", with("supplierId", 9223372036854775808u),
         pay_head + "invalid value: integer `9223372036854775808`, expected i64"},
        {"no key", json{{"supplierId", 1}, {"paymentMethod", "CASH"}, {"amountCents", 1}},
         pay_head + "missing field `idempotencyKey`"},
    };
    for (const auto& c : payment_cases) EXPECT_EQ(read_payment(c.input), c.refusal) << c.what;

    // Lines come in either form; percents take any number.
    const auto invoice =
        app::Args("c", {{"input",
                         {{"supplierId", 1},
                          {"invoiceDate", ""},
                          {"discountPercent", 5},
                          {"items", json::array({json::array({7, 1500, 0, nullptr, 12.5}),
                                                 {{"rawMaterialId", 8},
                                                  {"quantityMilli", 1},
                                                  {"unitCostMilliCents", 2}}})}}}})
            .required<purchasing::CreatePurchaseInvoiceDto>("input");
    // Stops the test on a wrong count, since the checks below index into the list.
    ASSERT_EQ(invoice.items.size(), 2u);
    // The discount is the fifth place of the array form, after the null in the fourth.
    EXPECT_EQ(invoice.items[0].discount_percent, 12.5);
    EXPECT_EQ(invoice.items[1].raw_material_id, 8);
    // Sent as the integer 5 and read as 5.0: a percent accepts both whole and fractional numbers,
    // while the integer fields above refuse a fraction.
    EXPECT_EQ(invoice.discount_percent, 5.0);

    // The drawer payment's reader needs no more than the amount. A missing idempotency key stays
    // unset here, whereas record_supplier_payment refuses the call without one.
    const auto drawer = app::Args("d", {{"input", {{"amountCents", 1}}}})
                            .required<drawer_supplier::DrawerSupplierPaymentDto>("input");
    EXPECT_FALSE(drawer.idempotency_key.has_value());
}

}  // namespace
