/*
 * Feeds JSON values to two readers, which return either a record or an error text, and checks both
 * outcomes without a database. Update inputs given as objects start from one valid object with the
 * five required texts and differ from it in one key at most, so a refusal can be pinned on that
 * key. Arrays are accepted too and are read by position.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/store_settings/records.hpp"

namespace {

using nlohmann::json;
using store_settings::read_update_store_settings;
using store_settings::read_wa_templates;

json required() {
    return {{"storeName", "A"},
            {"storePhone", "1"},
            {"storeAddress", "B"},
            {"receiptHeader", "H"},
            {"receiptFooter", "F"}};
}

TEST(StoreSettingsDtoTest, UpdateRecordReadsObjectsAndArraysByItsRules) {
    // Works on a fresh copy, so one case cannot leak into the next. A key already present is
    // replaced, a new one is added.
    auto with = [](const char* key, json value) {
        auto j = required();
        j[key] = std::move(value);
        return j;
    };
    struct Case {
        const char* name;
        json input;
        bool readable;
    };
    auto missing_address = required();
    missing_address.erase("storeAddress");
    // Null counts as absent for the optional cap but is refused for a required text and for a text
    // inside `waTemplates`. Arrays have limits at both ends: four elements miss a required text,
    // nineteen are too many, and six templates exceed the five known names.
    const Case cases[] = {
        {"required only", required(), true},
        {"missing storeAddress", missing_address, false},
        {"null required text", with("storeName", nullptr), false},
        {"number for a text", with("storePhone", 5), false},
        {"string for the cap", with("cashierMaxDiscountPercent", "15"), false},
        {"integer cap", with("cashierMaxDiscountPercent", 15), true},
        {"null cap", with("cashierMaxDiscountPercent", nullptr), true},
        {"unknown key", with("somethingElse", {1, 2}), true},
        {"preset not a text", with("itemNotePresets", {"a", 1}), false},
        {"flag as number", with("upsellEnabled", 1), false},
        {"template null", with("waTemplates", {{"receipt", nullptr}}), false},
        {"templates as array", with("waTemplates", {"r", "w"}), true},
        {"six templates", with("waTemplates", {"1", "2", "3", "4", "5", "6"}), false},
        {"array of five", json{"A", "1", "B", "H", "F"}, true},
        {"array of four", json{"A", "1", "B", "H"}, false},
        {"array of nineteen",
         json::array({"A", "1", "B", "H", "F", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
         false},
        {"text", json("A"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_update_store_settings(c.input);
        EXPECT_EQ(r.has_value(), c.readable) << (r ? "" : r.error());
    }
    EXPECT_EQ(read_update_store_settings(missing_address).error(), "missing field `storeAddress`");

    const auto given = read_update_store_settings(with("cashierMaxDiscountPercent", 15));
    EXPECT_EQ(given->cashier_max_discount_percent, 15.0);
    EXPECT_FALSE(read_update_store_settings(with("cashierMaxDiscountPercent", nullptr))
                     ->cashier_max_discount_percent);
    // Position 5 is the cap and position 6 the WhatsApp number. The array ends there, so
    // `wallet_number` stays unset.
    const auto arr = read_update_store_settings(json{"A", "1", "B", "H", "F", 12.5, "010"});
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->cashier_max_discount_percent, 12.5);
    EXPECT_EQ(arr->whatsapp_number, "010");
    EXPECT_FALSE(arr->wallet_number);
}

TEST(StoreSettingsDtoTest, TemplatesReadMissingKeysAsEmptyTexts) {
    // The unknown key `other` is skipped even though its value is not a text.
    const auto t = read_wa_templates(json{{"receipt", "R"}, {"other", 3}});
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, (store_settings::WaTemplatesDto{.receipt = "R"}));
    EXPECT_EQ(store_settings::to_json(*t).dump(),
              R"({"receipt":"R","winback":"","reward":"","delivery":"","balance":""})");
}

}  // namespace

namespace {

// The echo is cut after 64 characters, not bytes: each Arabic letter here takes two UTF-8 bytes,
// so 200 bytes are sent and 128 are kept. The ellipsis marks a cut, so the short `15` is echoed
// without one.
TEST(StoreSettingsDtoTest, ALongWrongTextIsEchoedAsAShortPrefix) {
    std::string long_text;
    for (int i = 0; i < 100; ++i) long_text += "ع";
    std::string prefix;
    for (int i = 0; i < 64; ++i) prefix += "ع";
    auto input = required();
    input["cashierMaxDiscountPercent"] = long_text;
    EXPECT_EQ(read_update_store_settings(input).error(),
              "invalid type: string \"" + prefix + "…\", expected f64");
    input["cashierMaxDiscountPercent"] = "15";
    EXPECT_EQ(read_update_store_settings(input).error(),
              "invalid type: string \"15\", expected f64");
}

}  // namespace
