/*
 * Checks what reading the store settings gives for different contents of the `store_settings`
 * table. The tests put rows in place through the fixture or plain SQL, read the whole record back
 * and compare it as ordered JSON, so key order counts as well as values. Between them they cover
 * the seeded file, a restaurant, an empty table, single rows with odd or unusable text, and a
 * value of the wrong SQL type. Missing or unusable rows fall back to defaults, some of which
 * depend on the business type; a blob is an error instead.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/customers/whatsapp.hpp"
#include "application/store_settings/business.hpp"
#include "application/store_settings/settings.hpp"
#include "core/app_error.hpp"
#include "store_settings_fixture.hpp"

namespace {

using nlohmann::ordered_json;
using store_settings_test::SettingsDb;

class StoreSettingsReadTest : public SettingsDb {
protected:
    // Goes through the same JSON conversion for each test, so both the reading of the rows and the
    // key names are under test.
    ordered_json read() {
        return store_settings::to_json(store_settings::get_store_settings(*conn));
    }
};

// The expected templates come from the program's own defaults. The tests therefore prove that the
// defaults reach the record, not what their wording is.
ordered_json templates_json() { return store_settings::to_json(whatsapp::default_templates()); }

// Every key of the record in its order, `updatedAt` left out (checked on its own).
ordered_json without_updated_at(ordered_json j) {
    j.erase("updatedAt");
    return j;
}

// The form with a space and no offset, as in `2025-01-01 10:00:00`.
const std::regex kSqlTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
// The fraction may be absent or have three, six or nine digits, and the offset must be written
// `+00:00`; a trailing `Z` does not match.
const std::regex kRfc3339Utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");

TEST_F(StoreSettingsReadTest, FreshFileReadsEveryKeyInOrderWithTheCafeDefaults) {
    const auto j = read();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    // `updatedAt` sits sixth, between the required texts and the optional fields, so a key added
    // or moved in the record has to be changed here too.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "storeName", "storePhone", "storeAddress", "receiptHeader", "receiptFooter",
                        "updatedAt", "cashierMaxDiscountPercent", "whatsappNumber", "walletNumber",
                        "walletOwnerName", "itemNotesMode", "itemNotePresets", "receiptLogo",
                        "receiptQrUrl", "receiptQrLabel", "upsellEnabled", "waTemplates",
                        "shiftReportItems", "businessType"}));
    const ordered_json expected = {
        {"storeName", "TALVIK Café"},
        {"storePhone", ""},
        {"storeAddress", ""},
        {"receiptHeader", ""},
        {"receiptFooter", ""},
        {"cashierMaxDiscountPercent", 15.0},
        {"whatsappNumber", ""},
        {"walletNumber", ""},
        {"walletOwnerName", ""},
        {"itemNotesMode", "BAR"},
        {"itemNotePresets", {"سكر خفيف", "سكر زيادة", "من غير سكر", "من غير تلج", "تلج خفيف"}},
        {"receiptLogo", ""},
        {"receiptQrUrl", ""},
        {"receiptQrLabel", ""},
        {"upsellEnabled", true},
        {"waTemplates", templates_json()},
        {"shiftReportItems", "ITEMS"},
        {"businessType", "DEVU"},
    };
    // Comparing the dumped text is stricter than comparing the JSON values: it also tells 15.0
    // from 15, which compare as equal numbers.
    EXPECT_EQ(without_updated_at(j).dump(), expected.dump());
    // The seeded rows carry SQLite's own time text; the last one read gives the stamp.
    EXPECT_TRUE(std::regex_match(j["updatedAt"].get<std::string>(), kSqlTime)) << j["updatedAt"];
    EXPECT_NE(j.dump().find("\"cashierMaxDiscountPercent\":15.0"), std::string::npos);
}

TEST_F(StoreSettingsReadTest, RestaurantChoiceReadsTheRestaurantDefaults) {
    {
        // The inner block ends the transaction object's life before the read below, and the commit
        // makes the chosen type part of what that read sees.
        db::Transaction tx(*conn);
        store_settings::write_business_type(tx, "RESTAURANT", "2025-03-01T09:30:05.250+00:00");
        tx.commit();
    }
    const ordered_json expected = {
        {"storeName", "TALVIK Restaurant"},
        {"storePhone", ""},
        {"storeAddress", ""},
        {"receiptHeader", ""},
        {"receiptFooter", ""},
        {"updatedAt", "2025-03-01T09:30:05.250+00:00"},
        {"cashierMaxDiscountPercent", 15.0},
        {"whatsappNumber", ""},
        {"walletNumber", ""},
        {"walletOwnerName", ""},
        {"itemNotesMode", "BAR"},
        {"itemNotePresets", {"من غير بصل", "حار", "من غير حار", "صوص زيادة", "استوي كويس"}},
        {"receiptLogo", ""},
        {"receiptQrUrl", ""},
        {"receiptQrLabel", ""},
        {"upsellEnabled", true},
        {"waTemplates", templates_json()},
        {"shiftReportItems", "ITEMS"},
        {"businessType", "RESTAURANT"},
    };
    EXPECT_EQ(read().dump(), expected.dump());
}

// With no rows there is no stored stamp to report, so the current time is given in the RFC 3339
// form. A lone `business_type` row is then enough to switch both the default name and the default
// presets.
TEST_F(StoreSettingsReadTest, EmptyTableGivesDefaultsAndTheCurrentTime) {
    conn->exec("DELETE FROM store_settings");
    auto j = read();
    EXPECT_EQ(j["storeName"], "TALVIK Café");
    EXPECT_TRUE(std::regex_match(j["updatedAt"].get<std::string>(), kRfc3339Utc)) << j["updatedAt"];

    put("business_type", "RESTAURANT");
    j = read();
    EXPECT_EQ(j["storeName"], "TALVIK Restaurant");
    EXPECT_EQ(j["itemNotePresets"][0], "من غير بصل");
    EXPECT_EQ(j["businessType"], "RESTAURANT");
}

// One stored row and the JSON it must produce: `key` and `stored` go into the table, `field` names
// the JSON key to look at.
struct RowCase {
    const char* key;
    const char* stored;
    const char* field;
    ordered_json expected;
};

TEST_F(StoreSettingsReadTest, EachStoredFormReadsAsItsField) {
    // Presets are returned as stored, with spaces, duplicates and blanks kept, but text that is
    // not an array of strings gives an empty list, not the default presets. The cap may have outer
    // spaces, a plus sign or an exponent (`1e1` is 10) and must lie from 0 to 100, both ends
    // included; otherwise it is 15. Only the exact text `0` turns the upsell off. Business types
    // and row keys must match exactly, including case.
    const RowCase cases[] = {
        {"store_name", "", "storeName", ""},
        {"item_notes_mode", "whatever", "itemNotesMode", "whatever"},
        {"store_phone", " 0100 ", "storePhone", " 0100 "},
        {"item_note_presets", "[]", "itemNotePresets", ordered_json::array()},
        {"item_note_presets", "سكر خفيف", "itemNotePresets", ordered_json::array()},
        {"item_note_presets", R"( [" a ","a","a",""] )", "itemNotePresets", {" a ", "a", "a", ""}},
        {"item_note_presets", R"(["a"] x)", "itemNotePresets", ordered_json::array()},
        {"item_note_presets", R"(["a",1])", "itemNotePresets", ordered_json::array()},
        {"item_note_presets", R"({"a":"b"})", "itemNotePresets", ordered_json::array()},
        {"cashier_max_discount_percent", " 20 ", "cashierMaxDiscountPercent", 20.0},
        {"cashier_max_discount_percent", "12.5", "cashierMaxDiscountPercent", 12.5},
        {"cashier_max_discount_percent", "1e1", "cashierMaxDiscountPercent", 10.0},
        {"cashier_max_discount_percent", "+5", "cashierMaxDiscountPercent", 5.0},
        {"cashier_max_discount_percent", "0", "cashierMaxDiscountPercent", 0.0},
        {"cashier_max_discount_percent", "100", "cashierMaxDiscountPercent", 100.0},
        {"cashier_max_discount_percent", "20%", "cashierMaxDiscountPercent", 15.0},
        // Not a usable cap: never lifts it, the default stays.
        {"cashier_max_discount_percent", "NaN", "cashierMaxDiscountPercent", 15.0},
        {"cashier_max_discount_percent", "inf", "cashierMaxDiscountPercent", 15.0},
        {"cashier_max_discount_percent", "-infinity", "cashierMaxDiscountPercent", 15.0},
        {"cashier_max_discount_percent", "-1", "cashierMaxDiscountPercent", 15.0},
        {"cashier_max_discount_percent", "150", "cashierMaxDiscountPercent", 15.0},
        {"cashier_max_discount_percent", "100.0001", "cashierMaxDiscountPercent", 15.0},
        {"upsell_enabled", "0", "upsellEnabled", false},
        {"upsell_enabled", "00", "upsellEnabled", true},
        {"upsell_enabled", "", "upsellEnabled", true},
        {"upsell_enabled", "false", "upsellEnabled", true},
        {"business_type", "restaurant", "businessType", "DEVU"},
        {"business_type", "RESTAURANT ", "businessType", "DEVU"},
        {"Store_Name", "ignored", "storeName", "TALVIK Café"},
        {"display_settings", "{}", "storeName", "TALVIK Café"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.stored + "'");
        // Clearing the table leaves the row under test as the only one, so neither a seeded row
        // nor the previous case can supply the value.
        conn->exec("DELETE FROM store_settings");
        put(c.key, c.stored);
        const auto j = read();
        EXPECT_EQ(j[c.field].dump(), c.expected.dump());
        // An unknown type must fall back as a whole: the presets have to be the café ones too, not
        // just the reported type.
        if (std::string_view(c.key) == "business_type") {
            EXPECT_EQ(j["itemNotePresets"][0], "سكر خفيف");
        }
    }
}

// Three rows show that the stamp follows insertion order. `business_type` sorts before
// `store_name` but was added later, so its older 2024 time is reported. `Store_Name` is not a
// known key, yet as the newest row it still sets the stamp.
TEST_F(StoreSettingsReadTest, UpdatedAtIsTheLastRowReadNotTheLatestTime) {
    conn->exec("DELETE FROM store_settings");
    put("store_name", "Mine", "2025-01-01 10:00:00");
    put("business_type", "DEVU", "2024-12-31 09:00:00");
    EXPECT_EQ(read()["updatedAt"], "2024-12-31 09:00:00");
    put("Store_Name", "x", "2023-05-05 05:05:05");
    EXPECT_EQ(read()["updatedAt"], "2023-05-05 05:05:05");
}

TEST_F(StoreSettingsReadTest, ValueThatIsNotTextFailsAsDatabaseError) {
    // The update relies on the migrated file already having a `store_phone` row; without one it
    // would change nothing and the read would succeed.
    conn->exec("UPDATE store_settings SET value = x'00ff' WHERE key = 'store_phone'");
    try {
        store_settings::get_store_settings(*conn);
        FAIL() << "expected a database error";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.kind(), core::AppError::Kind::Database);
        // The error text has to name the type that was found, which is what makes a damaged row
        // traceable.
        EXPECT_NE(e.fmt().find("Blob"), std::string::npos) << e.fmt();
    }
}

}  // namespace
