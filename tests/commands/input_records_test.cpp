// The `input` records of the commands, read through the argument reader that their field lists
// give them: the record names and field counts the page sees in a refusal, the required and
// optional fields, and the bounds the field lists name, held at the door through the router.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/permissions.hpp"
#include "application/auth/pin_change.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/setup.hpp"
#include "application/auth/users.hpp"
#include "application/catalog/records.hpp"
#include "application/store_settings/records.hpp"
#include "commands/framework/args.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/command_calls.hpp"
#include "support/file_rows.hpp"
#include "support/purchasing_seed.hpp"

namespace {

using nlohmann::json;

// The refusal of reading `input` from `args` as T, or "<accepted>".
template <class T>
std::string refusal(const json& args) {
    // The command name given here comes back inside the refusal text, which is why the expected
    // strings below contain `demo_cmd`. No command of that name has to exist, because only the
    // argument reader runs.
    const app::Args a("demo_cmd", args);
    try {
        // The value read is dropped, as only the throw matters. Only CallRejected is caught, so
        // another exception type leaves the function and fails the test instead of being compared
        // as a refusal.
        a.required<T>("input");
    } catch (const app::CallRejected& r) {
        return r.text();
    }
    return "<accepted>";
}

TEST(InputRecords, AnEmptyArrayNamesTheRecordAndItsFieldCount) {
    struct Case {
        // Each instantiation of refusal<T> has the same signature, so records of unrelated types
        // can sit in one table. A new record needs one more row with its own type and count.
        std::function<std::string(const json&)> read;
        // Holds the part of the message after "expected ". The text before " with" doubles as the
        // bare record name, so a row must keep that wording.
        std::string shape;
    };
    const std::vector<Case> cases{
        {refusal<catalog::CreateCategoryDto>, "struct CreateCategoryDto with 3 elements"},
        {refusal<catalog::UpdateCategoryDto>, "struct UpdateCategoryDto with 5 elements"},
        {refusal<catalog::CreateProductDto>, "struct CreateProductDto with 10 elements"},
        {refusal<catalog::UpdateProductDto>, "struct UpdateProductDto with 12 elements"},
        {refusal<catalog::CreateModifierGroupDto>, "struct CreateModifierGroupDto with 3 elements"},
        {refusal<catalog::CreateModifierOptionDto>,
         "struct CreateModifierOptionDto with 3 elements"},
        {refusal<catalog::LinkProductModifierDto>, "struct LinkProductModifierDto with 2 elements"},
        {refusal<auth::LoginDto>, "struct LoginDto with 2 elements"},
        {refusal<auth::SetupInitialAdminDto>, "struct SetupInitialAdminDto with 3 elements"},
        {refusal<auth::ChangePinDto>, "struct ChangePinDto with 2 elements"},
        {refusal<auth::ResetPinDto>, "struct ResetPinDto with 2 elements"},
        {refusal<auth::CreateUserDto>, "struct CreateUserDto with 4 elements"},
        {refusal<auth::UpdateUserDto>, "struct UpdateUserDto with 3 elements"},
        {refusal<permissions::SetTabPermissionDto>, "struct SetTabPermissionDto with 3 elements"},
        {refusal<store_settings::UpdateStoreSettingsDto>,
         "struct UpdateStoreSettingsDto with 5 to 18 elements"},
    };
    const std::string head = "invalid args `input` for command `demo_cmd`: ";
    for (const auto& c : cases) {
        // An empty array has length 0, which is below the count of each record listed, so the
        // reader answers with the length it expected. For the store settings that is a range, 5 to
        // 18, since trailing fields may be left out.
        EXPECT_EQ(c.read({{"input", json::array()}}),
                  head + "invalid length 0, expected " + c.shape);
        // Not an object or array: the record is named without its shape.
        const std::string name = c.shape.substr(0, c.shape.find(" with"));
        // For the login row, "struct LoginDto with 2 elements" is cut to "struct LoginDto", so the
        // whole text ends in "invalid type: integer `7`, expected struct LoginDto".
        EXPECT_EQ(c.read({{"input", 7}}), head + "invalid type: integer `7`, expected " + name);
    }
}

TEST(InputRecords, OptionalFieldsMayBeNullOrAbsentAndTheOthersAreRequired) {
    // The array form is positional: ten slots in field order, with null holding the place of an
    // optional field. Index 5 is the stock of 4 and index 7 the online flag. Moving or dropping a
    // slot would shift the later values into other fields.
    const json full_array{3, "Tea", nullptr, 100, 250, 4, nullptr, true, nullptr, "img"};
    // The object form names its members, so it can leave out the two optionals that the array has
    // to fill with null. Barcode is still written as null, so this one object covers both an
    // absent and a null optional.
    const json full_object{{"categoryId", 3},           {"name", "Tea"},
                           {"barcode", nullptr},        {"costPriceCents", 100},
                           {"sellingPriceCents", 250},  {"stock", 4},
                           {"isAvailableOnline", true}, {"onlineImageUrl", "img"}};
    const app::Args args("demo_cmd", {{"a", full_array}, {"o", full_object}});
    // Both forms must give the same record, so one set of expectations serves the two keys. The
    // streamed key tells which form failed.
    for (const char* key : {"a", "o"}) {
        const auto p = args.required<catalog::CreateProductDto>(key);
        EXPECT_EQ(p.category_id, 3) << key;
        EXPECT_EQ(p.name, "Tea") << key;
        EXPECT_EQ(p.barcode, std::nullopt) << key;
        EXPECT_EQ(p.selling_price_cents, 250) << key;
        // Empty for two different reasons: null at index 6 of the array, and no such member in the
        // object.
        EXPECT_EQ(p.track_inventory, std::nullopt) << key;
        // Comparing the optional with true also fails when it is empty, so this proves the flag
        // was read and not merely left unset.
        EXPECT_EQ(p.is_available_online, true) << key;
        EXPECT_EQ(p.online_description, std::nullopt) << key;
        EXPECT_EQ(p.online_image_url, "img") << key;
    }

    struct Case {
        json input;
        std::string detail;
    };
    const std::vector<Case> cases{
        // A member of the wrong type is named before a missing field; otherwise the first fault
        // in field order.
        {json::object(), "missing field `categoryId`"},
        {{{"name", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"name", "x"}}, "missing field `categoryId`"},
        {{{"categoryId", 1}, {"name", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"categoryId", 1},
          {"name", "x"},
          {"costPriceCents", 1},
          {"sellingPriceCents", 1},
          {"stock", nullptr}},
         "invalid type: null, expected i64"},
        {{{"categoryId", 1}, {"name", "x"}, {"barcode", 9}},
         "invalid type: integer `9`, expected a string"},
        {json{1, "x", nullptr, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr},
         "invalid type: null, expected i64"},
    };
    // The row with only `name` set to 5 has two faults, a wrong type and a missing categoryId, and
    // must report the type. The null stock is refused both as a member and as the sixth array
    // slot, because stock, unlike barcode, is a required integer.
    for (const auto& c : cases) {
        EXPECT_EQ(refusal<catalog::CreateProductDto>({{"input", c.input}}),
                  "invalid args `input` for command `demo_cmd`: " + c.detail)
            << c.input.dump();
    }
    // Required booleans of an update are not optional, even though a create has them so.
    EXPECT_EQ(refusal<catalog::UpdateCategoryDto>(
                  {{"input", {{"id", 1}, {"name", "x"}, {"sortOrder", 0}, {"isActive", true}}}}),
              "invalid args `input` for command `demo_cmd`: missing field `isAvailableOnline`");
}

// ---- bounds at the door ----

// One command that reads a bounded value: its arguments with the value put in, and for the
// shapes whose edges are not numbers, the values it must accept and refuse.
struct DoorBoundCase {
    // Not owned. It points at a constant in `bounds`, so the limits and texts the test expects are
    // the very ones declared there, and a changed limit moves the tested edges with it.
    const bounds::Bound* bound;
    std::string command;
    // Turns one value into the complete arguments of the command, session token included. The
    // other arguments must be acceptable, or a refusal would not be due to the value under test.
    std::function<json(const json&)> args;
    // These two lists add to the values door_bound_values derives and do not replace them. The
    // empty defaults let a row for a number or a text stop after its builder.
    std::vector<json> good{};
    std::vector<json> bad{};
    // This letter takes two bytes in UTF-8, so a text of max letters is about twice max in bytes.
    // A limit counted in bytes would refuse it, which shows that the bound counts characters. Rows
    // whose value has to be plain digits or Latin letters override the unit.
    std::string unit = "ب";  // what a text at its bound is made of
};

// Fixture that seeds one row of each kind the commands refer to, then offers builders for valid
// inputs. The constructor runs anew for each TEST_F, so the ids and the counter start over and the
// two tests do not share rows.
class DoorBounds : public test_support::CommandCalls {
protected:
    // The session comes first because the commands sent in the body carry its token.
    DoorBounds() : owner(h.session("OWNER")) {
        // Must be set before new_product runs, because product_input reads `category`. In the
        // other order the product would be sent with category id 0.
        category = data("create_category",
                        {{"sessionToken", owner}, {"input", {{"name", "مشروبات"}}}})["id"];
        product = new_product(0);
        material = new_material();
        customer = data("customer_save",
                        {{"sessionToken", owner}, {"phone", "01000000001"}, {"name", "منى"}})["id"];
        supplier = test_support::seed_supplier(*h.conn, {});
        // No statement in this constructor names user1, so the lookup relies on that user being
        // there once the owner's session is open.
        staff = h.value("SELECT id FROM users WHERE username = 'user1'");
    }

    // The counter in the name keeps products apart, and material_input shares it. In the
    // constructor the product takes 1 and the material becomes RM-2, so the next product made is
    // number 3. Only the required fields are filled; callers add optional ones to the returned
    // object.
    json product_input(std::int64_t stock, std::int64_t price = 3500) {
        return {{"categoryId", category},
                {"name", "صنف " + std::to_string(++made)},
                {"costPriceCents", 1000},
                {"sellingPriceCents", price},
                {"stock", stock}};
    }
    std::int64_t new_product(std::int64_t stock) {
        return data("create_product",
                    {{"sessionToken", owner}, {"input", product_input(stock)}})["id"];
    }
    // Null defaults send both keys with null in them. A caller can therefore vary the stock while
    // the cost stays unset, or the cost while the stock does, and a refusal points at one bound.
    json material_input(json stock = nullptr, json cost = nullptr) {
        return {{"sku", "RM-" + std::to_string(++made)},
                {"name", "لبن"},
                {"category", "DAIRY"},
                {"baseUnit", "ML"},
                {"initialStockMilli", std::move(stock)},
                {"costPerBaseUnitMilliCents", std::move(cost)}};
    }
    std::int64_t new_material() {
        return data("create_raw_material",
                    {{"sessionToken", owner}, {"input", material_input()}})["id"];
    }

    // The store settings with the five required texts and `key` set to the value.
    std::function<json(const json&)> settings(std::string key) {
        // The key is captured by copy because the returned function outlives the parameter. `this`
        // is a plain pointer, so the function may be called only while the fixture lives.
        return [this, key](const json& v) {
            json input{{"storeName", "كافيه"},
                       {"storePhone", "0100"},
                       {"storeAddress", "Main St"},
                       {"receiptHeader", ""},
                       {"receiptFooter", ""}};
            // Replaces one of the five required texts or adds an optional member. With "storeName"
            // the input keeps five members; with "walletNumber" it has six.
            input[key] = v;
            return json{{"sessionToken", owner}, {"input", std::move(input)}};
        };
    }

    // Building the table also writes to the database: a product, an open shift and an order. Call
    // it once per test, and before taking a snapshot of rows that must stay unchanged.
    std::vector<DoorBoundCase> cases() {
        // Kept apart from `product` and started at zero for the stock delta row. Accepted calls
        // are not rolled back, so a second accepted delta works on the stock the first one left.
        const std::int64_t fresh = new_product(0);
        // The drawer the withdrawals and supplier payments take their cent from.
        data("open_shift", {{"sessionToken", owner},
                            {"cashierId", h.value("SELECT id FROM users WHERE role = 'OWNER'")},
                            {"openingCashCents", 100000}});
        // Takes the arguments by value and adds the token to the copy. The builders below capture
        // this lambda by copy, so it stays usable after cases() returns, though it still points to
        // the fixture.
        const auto with = [this](json args) {
            args["sessionToken"] = owner;
            return args;
        };
        // A sale whose number is as long as a typed number may be.
        db::run(*h.conn,
                "INSERT INTO orders (order_number, subtotal_cents, total_cents) VALUES (?1, 0, 0)",
                "ORD-" + std::string(static_cast<std::size_t>(bounds::kOrderNumber.max), '1'));
        // Fields go in order: bound, command, builder, good, bad, unit. A row that sets only the
        // unit therefore needs two empty lists before it. The same bound may appear under several
        // commands, since each command has to hold it by itself.
        return {
            {&bounds::kPriceCents, "create_product",
             [=, this](const json& v) {
                 return with({{"input", product_input(1, v.get<std::int64_t>())}});
             }},
            {&bounds::kStockUnits, "create_product",
             [=, this](const json& v) {
                 return with({{"input", product_input(v.get<std::int64_t>())}});
             }},
            {&bounds::kStockDeltaUnits, "adjust_stock",
             [=](const json& v) {
                 // The value is the change, not the resulting stock, so this row tests the limit
                 // on a single adjustment.
                 return with(
                     {{"input", {{"productId", fresh}, {"quantityDelta", v}, {"reason", "جرد"}}}});
             }},
            {&bounds::kAmountCents, "hr_add_adjustment",
             [=, this](const json& v) {
                 return with({{"input",
                               {{"userId", staff},
                                {"kind", "BONUS"},
                                {"amountCents", v},
                                {"period", "2026-01"},
                                {"note", "حافز"}}}});
             }},
            {&bounds::kPayCents, "hr_upsert_profile",
             [=, this](const json& v) {
                 return with({{"input",
                               {{"userId", staff},
                                {"jobTitle", "Barista"},
                                {"payType", "MONTHLY"},
                                {"monthlySalaryCents", v},
                                {"hourlyRateCents", 0}}}});
             }},
            {&bounds::kMilli, "create_raw_material",
             [=, this](const json& v) {
                 return with({{"input", material_input(v)}});
             }},
            {&bounds::kMilliDelta, "adjust_raw_material_stock",
             [=, this](const json& v) {
                 return with({{"input",
                               {{"rawMaterialId", material},
                                {"quantityDeltaMilli", v},
                                {"reason", "جرد"}}}});
             }},
            {&bounds::kUnitCostMilliCents, "create_raw_material",
             [=, this](const json& v) {
                 return with({{"input", material_input(nullptr, v)}});
             }},
            {&bounds::kCount, "promotion_save",
             [=, this](const json& v) {
                 // The item is built as a named object and wrapped with json::array, because bare
                 // braces around one json value can yield either the value itself or a list of
                 // one, depending on the compiler.
                 const json item{{"productId", product}, {"quantity", v}};
                 return with({{"promotion",
                               {{"name", "كومبو"},
                                {"kind", "COMBO"},
                                {"comboPriceCents", 100},
                                {"items", json::array({item})}}}});
             }},
            {&bounds::kName, "create_category",
             [=](const json& v) {
                 return with({{"input", {{"name", v}}}});
             }},
            {&bounds::kCustomerName, "customer_update",
             [=, this](const json& v) {
                 return with({{"customerId", customer}, {"name", v}});
             }},
            {&bounds::kStoreName, "update_store_settings", settings("storeName")},
            {&bounds::kName, "update_store_settings", settings("storePhone")},
            {&bounds::kNote, "update_store_settings", settings("storeAddress")},
            {&bounds::kNote, "update_store_settings", settings("receiptHeader")},
            {&bounds::kNote, "update_store_settings", settings("receiptFooter")},
            {&bounds::kSettingsPhone,
             "update_store_settings",
             settings("whatsappNumber"),
             {},
             {},
             "1"},
            {&bounds::kSettingsPhone,
             "update_store_settings",
             settings("walletNumber"),
             {},
             {},
             "1"},
            {&bounds::kWalletOwnerName, "update_store_settings", settings("walletOwnerName")},
            {&bounds::kNotePreset, "update_store_settings",
             [=, this](const json& v) {
                 // The tested preset comes second, after a valid one, so a check of the first
                 // element alone would let the value past the bound through.
                 return settings("itemNotePresets")(json::array({"سكر", v}));
             }},
            {&bounds::kQrLink, "update_store_settings", settings("receiptQrUrl")},
            {&bounds::kQrLabel, "update_store_settings", settings("receiptQrLabel")},
            {&bounds::kWaTemplate, "update_store_settings",
             [=, this](const json& v) {
                 // All five templates are sent, and only the delivery text varies, so a refusal
                 // can come from that one alone.
                 return settings("waTemplates")({{"receipt", "شكرا"},
                                                 {"winback", "وحشتنا"},
                                                 {"reward", "مكافأة"},
                                                 {"delivery", v},
                                                 {"balance", "رصيدك"}});
             }},
            {&bounds::kNote, "create_product",
             [=, this](const json& v) {
                 auto input = product_input(1);
                 input["onlineDescription"] = v;
                 return with({{"input", input}});
             }},
            // A link at its bound is made a secure one, as the catalog asks, keeping its length.
            {&bounds::kLink, "create_product",
             [=, this](const json& v) {
                 auto input = product_input(1);
                 std::string link = v;
                 const std::string eight = test_support::repeated("ب", 8);
                 if (link.starts_with(eight)) link = "https://" + link.substr(eight.size());
                 input["onlineImageUrl"] = link;
                 return with({{"input", input}});
             }},
            {&bounds::kWithdrawalTaker, "drawer_owner_withdrawal",
             [=](const json& v) {
                 return with({{"input", {{"amountCents", 1}, {"takenBy", v}}}});
             }},
            {&bounds::kWithdrawalNote, "drawer_owner_withdrawal",
             [=](const json& v) {
                 return with({{"input", {{"amountCents", 1}, {"notes", v}}}});
             }},
            {&bounds::kDrawerSupplierName, "drawer_pay_supplier",
             [=](const json& v) {
                 return with({{"input", {{"amountCents", 1}, {"supplierName", v}}}});
             }},
            {&bounds::kDrawerSupplierNote, "drawer_pay_supplier",
             [=](const json& v) {
                 return with(
                     {{"input", {{"amountCents", 1}, {"supplierName", "مورد"}, {"notes", v}}}});
             }},
            {&bounds::kOrderNumber,
             "get_return_details_by_number",
             [=](const json& v) {
                 // At the bound the value is max digits of 1, while the order inserted above has
                 // the same digits after "ORD-". Without that row there would be no sale to find,
                 // and the accepted edge could not succeed.
                 return with({{"orderNumber", v}});
             },
             {},
             {},
             "1"},
            {&bounds::kNote, "create_stocktake_session",
             [=](const json& v) {
                 return with({{"input", {{"notes", v}}}});
             }},
            {&bounds::kLineQuantity, "recalculate_cart",
             [=, this](const json& v) {
                 // This command reads its record from `request` instead of `input`, so the value
                 // sits one level deeper, in the only line of the cart.
                 return with({{"request",
                               {{"items", json::array({{{"productId", product},
                                                        {"quantity", v},
                                                        {"modifiers", json::array()}}})}}}});
             }},
            {&bounds::kRequestKey,
             "drawer_pay_supplier",
             [=](const json& v) {
                 return with(
                     {{"input",
                       {{"amountCents", 1}, {"supplierName", "مورد"}, {"idempotencyKey", v}}}});
             },
             {},
             {},
             "k"},
            {&bounds::kUsername,
             "create_user",
             [=](const json& v) {
                 return with({{"input",
                               {{"username", v},
                                {"fullName", "موظف"},
                                {"role", "CASHIER"},
                                {"pin", "1234"}}}});
             },
             {},
             {},
             "a"},
            {&bounds::kPrinterEndpoint, "create_printer",
             [=](const json& v) {
                 return with(
                     {{"input", {{"name", "كاشير"}, {"role", "RECEIPT"}, {"endpoint", v}}}});
             }},
            {&bounds::kDate,
             "create_purchase_invoice",
             [=, this](const json& v) {
                 // The invoice line is given as a positional array with null for its last two
                 // fields. Among the dates, 2024 is a leap year and 2023 is not. The other refused
                 // values have a day or month that does not exist, a month of one digit, or a time
                 // after the date.
                 return with(
                     {{"input",
                       {{"supplierId", supplier},
                        {"invoiceDate", v},
                        {"dueDate", "2026-03-31"},
                        {"items",
                         json::array({json::array({material, 1000, 1800, nullptr, nullptr})})}}}});
             },
             {"2024-02-29", "2026-12-31"},
             {"2026-02-30", "2023-02-29", "2026-13-01", "2026-1-01", "2026-01-01T00:00:00Z"}},
            {&bounds::kDate,
             "list_purchase_invoices",
             [=](const json& v) {
                 return with({{"filter", {{"toDate", v}}}});
             },
             {"2024-02-29"},
             {"2026-02-30", "yesterday"}},
            {&bounds::kMoment,
             "get_movement_history",
             [=](const json& v) {
                 // A moment may be a bare date or a date with a time, parted by T or a space, with
                 // optional fraction and offset. Hour 24, minute 61 and a time without seconds are
                 // refused.
                 return with({{"filter", {{"startDate", v}}}});
             },
             {"2024-02-29", "2026-12-31T23:59:59Z", "2026-03-01 08:00:00",
              "2026-03-01T08:00:00.999+02:00"},
             {"2026-02-30", "2026-13-01", "2026-12-31T24:00:00Z", "2026-03-01T08:61:00Z",
              "2026-03-01T08:00"}},
            {&bounds::kMoment,
             "list_operational_expenses",
             [=](const json& v) {
                 // The time part of the refused value is valid, so the refusal must come from the
                 // day, 30 February.
                 return with({{"filter", {{"fromDate", v}}}});
             },
             {"2026-02-28T22:00:00.000Z"},
             {"2026-02-30T22:00:00.000Z"}},
            {&bounds::kClockTime,
             "promotion_save",
             [=](const json& v) {
                 // The hour may have one digit, as in 0:00. The "+1:+1" row catches a parser that
                 // accepts signed numbers, and "07:30:00" one that ignores what follows the
                 // minutes.
                 return with({{"promotion",
                               {{"name", "الصبح"},
                                {"kind", "PERCENT"},
                                {"percent", 10},
                                {"startTime", v},
                                {"endTime", "23:59"}}}});
             },
             {"0:00", "23:59"},
             {"24:00", "25:61", "23:60", "+1:+1", "07:30:00"}},
            {&bounds::kMonth,
             "hr_list_adjustments",
             [=](const json& v) {
                 // Here the month may have one digit, so 2024-7 passes although the date rows
                 // refuse 2026-1-01. An empty period is refused and not taken as "no filter".
                 return with({{"period", v}});
             },
             {"2024-7", "2024-12"},
             {"25:61", "2024-13", "2024-07-01", ""}},
            {&bounds::kLoyaltyCategoryIds,
             "set_loyalty_settings",
             [=](const json& v) {
                 // An empty list is accepted. One bad id spoils the whole list, even after a valid
                 // one. 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold
                 // exactly.
                 return with(
                     {{"settings", {{"enabled", true}, {"rewardAfter", 9}, {"categoryIds", v}}}});
             },
             {json::array({category}), json::array()},
             {json::array({category, -1}), json::array({9007199254740993LL})}},
            {&bounds::kStocktakeProductIds,
             "create_stocktake_session",
             [=, this](const json& v) {
                 return with({{"input", {{"productIds", v}}}});
             },
             {json::array({product})},
             {json::array({product, 9007199254740993LL}), json::array({-1})}},
        };
    }

    // The owner's session token, sent with the commands in this class.
    std::string owner;
    std::int64_t category = 0, product = 0, material = 0, customer = 0, supplier = 0, staff = 0;
    int made = 0;
};

// The values a bound's own numbers give: its edges accepted, one past them refused with the
// bound's texts.
struct DoorBoundValue {
    json value;
    std::string refusal;  // empty: accepted
};

// Builds the values to try for one row. With a minimum of 1, a maximum of 5 and both texts, a
// number gives 5 and 1 as accepted, 6 refused with the main text and 0 refused with the low text.
std::vector<DoorBoundValue> door_bound_values(const DoorBoundCase& c) {
    const bounds::Bound& b = *c.bound;
    // An empty low text means the bound has no separate message for its lower side. The lower edge
    // is then not tried at all, neither as accepted nor as refused.
    const std::string text(b.text), low(b.low_text);
    std::vector<DoorBoundValue> out;
    if (b.shape == bounds::Shape::number) {
        out.push_back({b.max, ""});
        if (!low.empty()) out.push_back({b.min, ""});
        out.push_back({b.max + 1, text});
        if (!low.empty()) out.push_back({b.min - 1, low});
    } else if (b.shape == bounds::Shape::name || b.shape == bounds::Shape::note) {
        out.push_back({test_support::repeated(c.unit, b.max), ""});
        out.push_back({test_support::repeated(c.unit, b.max + 1), text});
        // The length is given because a string built from the literal alone would stop at the NUL
        // and become "a", which has no NUL left to refuse.
        out.push_back({std::string("a\0b", 3), text});
        // Tried for names only; for notes this table makes no claim about tabs.
        if (b.shape == bounds::Shape::name) out.push_back({"a\tb", text});
        // Three spaces are not an empty string, so this shows that a text of blanks counts as
        // missing wherever the bound has a low text.
        if (!low.empty()) out.push_back({"   ", low});
    }
    // Shapes that are neither numbers nor texts, such as dates and id lists, reach this point with
    // nothing derived, so their rows must supply values or they would test nothing.
    for (const auto& v : c.good) out.push_back({v, ""});
    for (const auto& v : c.bad) out.push_back({v, text});
    return out;
}

TEST_F(DoorBounds, EveryBoundHoldsItsEdgesAndARefusedCallWritesNothing) {
    // The table is kept in a variable for the whole run, since calling cases() again would repeat
    // its inserts.
    const auto all = cases();
    for (const auto& c : all) {
        for (const auto& [value, refusal] : door_bound_values(c)) {
            // By default dump() throws on invalid UTF-8. The replace handler keeps the making of a
            // failure label from ending the test.
            const std::string what =
                c.command + " " + value.dump(-1, ' ', false, json::error_handler_t::replace);
            // Taken afresh for each value, because the accepted calls before it have changed the
            // rows.
            const std::string before = test_support::every_row(*h.conn);
            const json reply = call(c.command, c.args(value));
            if (refusal.empty()) {
                EXPECT_EQ(reply["success"], true) << what << ": " << reply.dump();
                // An accepted call may write, so its rows are not compared. What it wrote stays in
                // place for the values that follow.
                continue;
            }
            // Some bounds report through the database error wording. For those the page sees
            // "Database error: " before the bound's text, while the others show the text alone.
            const std::string shown =
                c.bound->says == bounds::Says::database ? "Database error: " + refusal : refusal;
            EXPECT_EQ(reply["success"], false) << what;
            EXPECT_EQ(reply["error"]["message"], shown) << what;
            // Comparing the rows as well as the reply catches a command that writes something
            // first and refuses afterwards.
            EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
        }
    }
}

// A value stored beyond today's bound (an older file, a restore) takes a correction toward the
// bound; one that carries it further is refused with the bound's text.
TEST_F(DoorBounds, AStoredValueBeyondItsBoundTakesACorrectionTowardIt) {
    // Written with SQL because the commands would refuse such a stock. Tracking is switched on
    // here since product_input leaves that field out.
    h.conn->exec("UPDATE products SET stock = 5000000000, track_inventory = 1 WHERE id = " +
                 std::to_string(product));
    h.conn->exec("UPDATE raw_materials SET current_stock_milli = 20000000000 WHERE id = " +
                 std::to_string(material));
    const auto adjust = [&](std::int64_t delta) {
        return call(
            "adjust_stock",
            {{"sessionToken", owner},
             {"input", {{"productId", product}, {"quantityDelta", delta}, {"reason", "جرد"}}}});
    };
    const auto adjust_material = [&](std::int64_t delta) {
        return call(
            "adjust_raw_material_stock",
            {{"sessionToken", owner},
             {"input",
              {{"rawMaterialId", material}, {"quantityDeltaMilli", delta}, {"reason", "جرد"}}}});
    };
    // The streamed adjust(0) runs only if the expectation fails, so on a passing run the stock
    // drops by exactly 1.
    EXPECT_EQ(adjust(-1)["success"], true) << adjust(0).dump();
    EXPECT_EQ(h.value("SELECT stock FROM products WHERE id = " + std::to_string(product)),
              4999999999);
    // This would only bring the stock back to the 5000000000 it held a moment ago, and it is still
    // refused. The expected text is that of the stock bound, not of the delta bound: a change of 1
    // is fine, the level it leads to is not.
    EXPECT_EQ(adjust(1)["error"]["message"], std::string(bounds::kStockUnits.text));
    // 20000000000 less 1000 gives 19999999000, still above the bound, so a correction need not
    // reach the allowed range in one step.
    EXPECT_EQ(adjust_material(-1000)["success"], true);
    EXPECT_EQ(h.value("SELECT current_stock_milli FROM raw_materials WHERE id = " +
                      std::to_string(material)),
              19999999000);
    EXPECT_EQ(adjust_material(1000)["error"]["message"], std::string(bounds::kMilli.text));
}

}  // namespace
