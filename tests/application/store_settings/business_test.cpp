/*
 * Checks how the business type and the cashier discount cap are read from text settings, and how
 * the first-run choice of type is written. Reading falls back to DEVU on an unknown type, while
 * writing refuses one. The first-run setter works only while no active owner exists, so its
 * success cases call without_owner() first. It may also rename the store, and both changes have to
 * stand or fall together.
 */
#include <string>

#include <gtest/gtest.h>

#include "application/store_settings/business.hpp"
#include "core/app_error.hpp"
#include "store_settings_fixture.hpp"

namespace {

using store_settings_test::SettingsDb;

// The fixture starts with an active owner, which is why the case that expects a refusal calls the
// setter without any preparation.
class BusinessTypeTest : public SettingsDb {
protected:
    // The first-run state: no active owner yet.
    void without_owner() { conn->exec("UPDATE users SET is_active = 0 WHERE role = 'OWNER'"); }
};

TEST_F(BusinessTypeTest, OnlyTheExactWordReadsAsRestaurant) {
    EXPECT_EQ(store_settings::get_business_type(*conn), "DEVU");
    // The stored text is compared as it stands: lower case or a trailing space is enough to read
    // as DEVU. Trimming happens when the choice is written, not here.
    const std::pair<const char*, const char*> cases[] = {{"RESTAURANT", "RESTAURANT"},
                                                         {"restaurant", "DEVU"},
                                                         {"RESTAURANT ", "DEVU"},
                                                         {"DEVU", "DEVU"},
                                                         {"", "DEVU"},
                                                         {"CAFE", "DEVU"}};
    for (const auto& [stored, read] : cases) {
        put("business_type", stored);
        EXPECT_EQ(store_settings::get_business_type(*conn), read) << stored;
    }
}

TEST_F(BusinessTypeTest, FirstRunChoiceTrimsChecksAndRenamesTheDefaultName) {
    without_owner();
    EXPECT_EQ(store_settings::set_initial_business_type(*conn, "  RESTAURANT \t"), "RESTAURANT");
    EXPECT_EQ(value_of("business_type"), "RESTAURANT");
    EXPECT_EQ(value_of("store_name"), "TALVIK Restaurant");
    const auto stamped = rows().at("store_name").updated_at;
    EXPECT_TRUE(stamped.ends_with("+00:00")) << stamped;
    // One time stamp serves both rows, so they can be seen to come from the same change.
    EXPECT_EQ(rows().at("business_type").updated_at, stamped);

    // The name set by the first call counts as a default too, so choosing again replaces it
    // instead of treating it as the owner's own.
    EXPECT_EQ(store_settings::set_initial_business_type(*conn, "DEVU"), "DEVU");
    EXPECT_EQ(value_of("store_name"), "TALVIK Café");

    for (const char* bad : {"Devu", "restaurant", "", "CAFE"}) {
        SCOPED_TRACE(bad);
        try {
            store_settings::set_initial_business_type(*conn, bad);
            // ADD_FAILURE records the problem and lets the loop go on to the other words, where
            // FAIL would leave the test.
            ADD_FAILURE() << "expected a refusal";
        } catch (const core::AppError& e) {
            EXPECT_EQ(e.fmt(), "نوع المحل لازم يكون كافيه أو مطعم.");
        }
        EXPECT_EQ(value_of("business_type"), "DEVU");
    }
}

TEST_F(BusinessTypeTest, FirstRunChoiceKeepsAnOwnChosenNameAndCreatesNone) {
    without_owner();
    put("store_name", "Beit El Qahwa");
    store_settings::set_initial_business_type(*conn, "RESTAURANT");
    EXPECT_EQ(value_of("store_name"), "Beit El Qahwa");

    // With the row missing there is no default name to replace, and the setter must not insert
    // one.
    conn->exec("DELETE FROM store_settings WHERE key = 'store_name'");
    store_settings::set_initial_business_type(*conn, "DEVU");
    EXPECT_FALSE(value_of("store_name"));
}

TEST_F(BusinessTypeTest, FirstRunChoiceIsRefusedOnceAnOwnerExists) {
    try {
        store_settings::set_initial_business_type(*conn, "RESTAURANT");
        FAIL() << "expected a refusal";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.fmt(), "Access denied: Business type is changed from the store settings");
    }
    EXPECT_FALSE(value_of("business_type"));
}

TEST_F(BusinessTypeTest, TypeAndNameChangeTogetherOrNotAtAll) {
    without_owner();
    // The rename fails after the type's upsert: neither change may remain.
    conn->exec(
        "CREATE TRIGGER name_locked BEFORE UPDATE ON store_settings WHEN OLD.key = 'store_name' "
        "BEGIN SELECT RAISE(ABORT, 'name locked'); END");
    // RAISE(ABORT) undoes only the statement that fired the trigger. The type's upsert before it
    // survives until the setter rolls its transaction back, and comparing the whole table with
    // this copy shows whether it did.
    const auto before = rows();
    try {
        store_settings::set_initial_business_type(*conn, "RESTAURANT");
        FAIL() << "expected the database failure";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.fmt(), "Database error: name locked");
    }
    EXPECT_EQ(rows(), before);
    EXPECT_FALSE(conn->in_transaction());
}

TEST_F(BusinessTypeTest, CashierCapReadsOnlyAFiniteNumberFromZeroToHundred) {
    EXPECT_EQ(store_settings::cashier_max_discount_percent(*conn), 15.0);
    // Both ends, 0 and 100, are accepted, as are surrounding spaces, an exponent and a single plus
    // sign.
    const std::pair<const char*, double> readable[] = {
        {"12.5", 12.5}, {" 20 ", 20.0}, {"1e1", 10.0}, {"0", 0.0}, {"100", 100.0}, {"+7", 7.0}};
    for (const auto& [stored, cap] : readable) {
        put("cashier_max_discount_percent", stored);
        EXPECT_EQ(store_settings::cashier_max_discount_percent(*conn), cap) << stored;
    }
    // "1e400" overflows a double, "NaN" would slip past a range test written as below 0 or above
    // 100, and "+-5" must not pass after its plus is stripped. The empty text is an error as well
    // and does not give the default of 15.
    for (const char* stored :
         {"lots", " 20% ", "NaN", "nan", "inf", "-Infinity", "-1", "150", "1e400", "", "+-5"}) {
        SCOPED_TRACE(stored);
        put("cashier_max_discount_percent", stored);
        try {
            store_settings::cashier_max_discount_percent(*conn);
            ADD_FAILURE() << "expected the invalid-setting error";
        } catch (const core::AppError& e) {
            // The message repeats the stored text untrimmed, so " 20% " appears with its spaces.
            EXPECT_EQ(e.fmt(), std::string("Database error: Invalid cashier_max_discount_percent "
                                           "setting: ") +
                                   stored);
        }
    }
}

}  // namespace
