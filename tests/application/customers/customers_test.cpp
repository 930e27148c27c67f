/*
 * Checks how a customer record is read, saved, edited and linked to an order by phone. Tests seed
 * rows with the fixture, call a service, then compare the returned record with the stored rows.
 * The normalised phone ties these paths together: one number typed in several ways must reach one
 * row. Saving and editing also write an audit row in the same transaction, while the order link
 * writes none.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "application/customers/customers.hpp"
#include "application/customers/loyalty.hpp"
#include "core/app_error.hpp"
#include "customers_fixture.hpp"

namespace {

using namespace customers_test;
using core::AppError;

class CustomerRecords : public CustomersDb {};

// The two completed orders give 2 visits and 1500 + 2500 = 4000. The cancelled and pending orders
// have larger totals and later dates, so counting either would upset the sum, the visits and the
// last visit.
TEST_F(CustomerRecords, ComputedFiguresCountCompletedOrdersOnly) {
    const auto id = add_customer("01011111111", "Mona");
    add_order(id, "COMPLETED", 1500, "2024-03-01 10:00:00");
    // This time is in RFC 3339 form with a fraction, unlike the order before it. The last visit
    // must come back exactly as stored, not reformatted.
    add_order(id, "COMPLETED", 2500, "2024-03-05T09:00:00.5+00:00");
    add_order(id, "CANCELLED", 9000, "2024-04-01 10:00:00");
    add_order(id, "PENDING", 9000, "2024-04-02 10:00:00");
    add_stamps(id, 4);
    add_balance(id, 700);
    set_card(true, 9);

    const auto c = customers::get_customer(*conn, id);
    EXPECT_EQ(c.phone, "01011111111");
    EXPECT_EQ(c.name, "Mona");
    EXPECT_EQ(c.visits, 2);
    EXPECT_EQ(c.total_spent_cents, 4000);
    EXPECT_EQ(c.last_visit_at, "2024-03-05T09:00:00.5+00:00");
    EXPECT_EQ(c.stamps, 4);
    EXPECT_EQ(c.reward_after, 9);
    EXPECT_FALSE(c.reward_ready);
    EXPECT_EQ(c.balance_cents, 700);
}

TEST_F(CustomerRecords, WithoutCompletedOrdersTheFiguresAreEmpty) {
    const auto id = add_customer("01011111111");
    add_order(id, "READY");
    const auto c = customers::get_customer(*conn, id);
    EXPECT_EQ(c.visits, 0);
    EXPECT_EQ(c.total_spent_cents, 0);
    // With no completed order the last visit is absent, not an empty text.
    EXPECT_EQ(c.last_visit_at, std::nullopt);
    EXPECT_EQ(error_text([&] { customers::get_customer(*conn, id + 1); }), kNoCustomer);
}

TEST_F(CustomerRecords, RewardIsReadyAtTheThresholdAndHiddenWhileTheCardIsOff) {
    const auto id = add_customer("01011111111");
    struct Case {
        bool enabled;
        std::int64_t stamps;
        std::int64_t reward_after;
        // With the card on, the reward is ready from 9 stamps upwards. With it off, the threshold
        // reads as 0 and no reward shows even at 12 stamps, though the stamps themselves are still
        // reported.
        bool ready;
    } cases[] = {
        {true, 8, 9, false}, {true, 9, 9, true}, {true, 10, 9, true}, {false, 12, 0, false}};
    std::int64_t held = 0;
    for (const auto& c : cases) {
        // The stored threshold stays 9 in every case, so the 0 expected for the disabled card has
        // to come from the service.
        set_card(c.enabled, 9);
        // The ledger holds changes, not balances, so each case adds the difference from the last
        // one: 8, 1, 1, then 2 to reach 12.
        add_stamps(id, c.stamps - held);
        held = c.stamps;
        const auto got = customers::get_customer(*conn, id);
        EXPECT_EQ(got.stamps, c.stamps);
        EXPECT_EQ(got.reward_after, c.reward_after) << c.stamps;
        EXPECT_EQ(got.reward_ready, c.ready) << c.stamps << " enabled " << c.enabled;
    }
}

TEST_F(CustomerRecords, FindByPhoneNormalisesAndAnswersNothingForAStranger) {
    const auto id = add_customer("01011111111", "Mona");
    // The country code and spaces are reduced to the stored local form, 01011111111.
    const auto found = customers::find_by_phone(*conn, "+20 101 111 1111");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    // A well-formed number nobody has gives an empty result, while a malformed one is an error.
    EXPECT_FALSE(customers::find_by_phone(*conn, "01099999999"));
    EXPECT_EQ(error_text([&] { customers::find_by_phone(*conn, "123"); }),
              "رقم التليفون مش مظبوط.");
}

TEST_F(CustomerRecords, SaveCreatesThenRefreshesKeepingNameAndNotes) {
    // The Arabic-Indic digits must be stored as ASCII, and the name and notes are trimmed.
    const auto created = customers::save_customer(*conn, "٠١٠١١١١١١١١", "  Mona  ",
                                                  std::string(" likes tea "), clerk);
    EXPECT_EQ(created.phone, "01011111111");
    EXPECT_EQ(created.name, "Mona");
    EXPECT_EQ(created.notes, "likes tea");
    const std::string first_update = text("SELECT updated_at FROM customers");

    // The steps run in order on one row, each starting from what the previous one stored. Blank or
    // missing values keep the stored ones, and only the last step changes them.
    struct Step {
        const char* what;
        std::string name;
        std::optional<std::string> notes;
        std::string stored_name;
        std::optional<std::string> stored_notes;
    } steps[] = {
        {"blank name, no notes", "   ", std::nullopt, "Mona", "likes tea"},
        {"blank notes keep them", "", std::string("  "), "Mona", "likes tea"},
        {"new name and notes", "Mona A.", std::string("no sugar"), "Mona A.", "no sugar"},
    };
    for (const auto& s : steps) {
        // The country code without a plus sign must still find the same customer, or a second row
        // would appear.
        const auto c = customers::save_customer(*conn, "201011111111", s.name, s.notes, clerk);
        EXPECT_EQ(c.id, created.id) << s.what;
        EXPECT_EQ(c.name, s.stored_name) << s.what;
        EXPECT_EQ(c.notes, s.stored_notes) << s.what;
    }
    EXPECT_EQ(count("customers"), 1);
    EXPECT_EQ(text("SELECT created_at FROM customers"), created.created_at);
    // Equal times are accepted because the saves may fall within the same clock reading.
    EXPECT_GE(text("SELECT updated_at FROM customers"), first_update);

    const auto rows = audits();
    ASSERT_EQ(rows.size(), 4u);
    const auto id = std::to_string(created.id);
    EXPECT_EQ(rows[0], (test_support::AuditRow{clerk.user_id, "CUSTOMER_SAVED", "customer", id,
                                               R"({"name":"Mona"})"}));
    // The audit row records the trimmed name that was submitted, not the one that was kept: this
    // step sent only spaces, so it logs an empty name while the customer stays Mona.
    EXPECT_EQ(rows[1].details, R"({"name":""})");
    EXPECT_EQ(rows[3].details, R"({"name":"Mona A."})");
    // The save's audit row carries the operation's own time, like the row it records.
    EXPECT_EQ(text("SELECT created_at FROM audit_logs ORDER BY id LIMIT 1"),
              text("SELECT created_at FROM customers"));
}

TEST_F(CustomerRecords, AnInvalidPhoneWritesNothing) {
    EXPECT_EQ(error_text([&] { customers::save_customer(*conn, "0101", "Mona", {}, clerk); }),
              "رقم التليفون مش مظبوط.");
    EXPECT_EQ(count("customers"), 0);
    EXPECT_EQ(count("audit_logs"), 0);
}

// An edit replaces where a save merges: blank notes clear the stored ones, and a blank name is
// refused.
TEST_F(CustomerRecords, UpdateReplacesNameAndClearsBlankNotes) {
    const auto id = add_customer("01011111111", "Mona");
    customers::update_customer(*conn, id, "Mona", std::string("regular"), manager);
    const auto c = customers::update_customer(*conn, id, " Mona ", std::string("   "), manager);
    EXPECT_EQ(c.name, "Mona");
    EXPECT_EQ(c.notes, std::nullopt);
    // A name may not be blanked, by the edit's own bound.
    EXPECT_EQ(error_text([&] { customers::update_customer(*conn, id, "  ", {}, manager); }),
              "اسم العميل مطلوب.");
    const auto rows = audits();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].details, R"({"name":"Mona","notes":"regular"})");
    EXPECT_EQ(rows[1],
              (test_support::AuditRow{manager.user_id, "CUSTOMER_SAVED", "customer",
                                      std::to_string(id), R"({"name":"Mona","notes":null})"}));

    EXPECT_EQ(error_text([&] { customers::update_customer(*conn, id + 7, "X", {}, manager); }),
              kNoCustomer);
    // Neither refused edit, the blank name or the unknown id, adds to the two audit rows.
    EXPECT_EQ(count("audit_logs"), 2);
}

// The change and its audit row are one write: a refused audit row leaves no change behind.
TEST_F(CustomerRecords, AFailedAuditRowFailsTheChange) {
    const auto id = add_customer("01011111111", "Mona");
    // ABORT undoes only the failing statement, so a customer change made earlier in the same call
    // disappears only if the service rolls back its whole transaction.
    conn->exec(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_logs "
        "BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
    EXPECT_EQ(error_text([&] { customers::save_customer(*conn, "01022222222", "Ali", {}, clerk); }),
              "Database error: audit refused");
    EXPECT_EQ(count("customers"), 1);
    EXPECT_EQ(error_text([&] { customers::update_customer(*conn, id, "Other", {}, clerk); }),
              "Database error: audit refused");
    EXPECT_EQ(text("SELECT name FROM customers"), "Mona");
    // A transaction left open here would make the next BEGIN on this connection fail.
    EXPECT_FALSE(conn->in_transaction());
}

TEST_F(CustomerRecords, TheOrderLinkCreatesOrFillsOnlyABlankName) {
    struct Case {
        const char* what;
        std::string phone;
        std::string name;
        bool linked;
    } cases[] = {
        {"zeros placeholder", "00000000000", "Online", false},
        {"empty", "", "Online", false},
        {"unparseable", "12-34", "Online", false},
        {"new customer", "+201033333333", "  Sara ", true},
    };
    // An unusable phone gives an empty result instead of the error that save_customer raises, so
    // an order can go on without a linked customer.
    for (const auto& c : cases) {
        EXPECT_EQ(customers::upsert_customer_by_phone(*conn, c.phone, c.name).has_value(), c.linked)
            << c.what;
    }
    EXPECT_EQ(text("SELECT name FROM customers WHERE phone = '01033333333'"), "Sara");

    const auto blank = add_customer("01044444444", "");
    const auto named = add_customer("01055555555", "Omar");
    // The blank name is filled from the order, while Omar's stored name wins over the one on the
    // order. His row is not written at all, as its unchanged update time shows.
    EXPECT_EQ(customers::upsert_customer_by_phone(*conn, "01044444444", "Hoda"), blank);
    EXPECT_EQ(customers::upsert_customer_by_phone(*conn, "01055555555", "Someone"), named);
    EXPECT_EQ(text("SELECT name FROM customers WHERE id = " + std::to_string(blank)), "Hoda");
    EXPECT_EQ(text("SELECT name FROM customers WHERE id = " + std::to_string(named)), "Omar");
    EXPECT_EQ(text("SELECT updated_at FROM customers WHERE id = " + std::to_string(named)),
              "2024-01-01T00:00:00+00:00");
    EXPECT_EQ(count("audit_logs"), 0);
}

}  // namespace
