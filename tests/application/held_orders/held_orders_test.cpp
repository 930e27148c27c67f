/*
 * Checks that held orders are kept as one shared JSON array in held_orders_state, stored as the
 * exact text that was sent, with each save replacing the one before, whoever made it. A save is
 * refused in fixed words when the text is too long or is not a JSON array, and both saving and
 * loading need the POS screen unless the caller is the owner. The fixture's stored() reads the
 * column itself, so a test can tell what the table holds from what a load answers.
 */
#include "application/held_orders/held_orders.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

using held_orders::kMaxPayloadBytes;
using test_support::error_text;

constexpr std::string_view kNotUnderstood = "بيانات الطلبات المعلقة مش مفهومة.";
constexpr std::string_view kTooMany = "الطلبات المعلقة كتير قوي. رجّع أو امسح شوية منها.";

// A JSON array of exactly `bytes` bytes: ["xxx…"].
std::string array_of_size(std::size_t bytes) { return "[\"" + std::string(bytes - 4, 'x') + "\"]"; }

class HeldOrders : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("c", "CASHIER");
    std::int64_t manager = add_user("m", "MANAGER");
    std::int64_t owner = add_user("o", "OWNER");
    auth::SessionUser at_pos = caller_with_screens(cashier, {"POS"});

    std::string stored() { return text("SELECT payload_json FROM held_orders_state"); }
};

TEST_F(HeldOrders, LoadsTheEmptyListBeforeAnySave) {
    EXPECT_EQ(held_orders::load_held_orders(*conn, at_pos), "[]");
    // The empty list is only an answer: loading does not create the row.
    EXPECT_EQ(count("held_orders_state"), 0);
}

TEST_F(HeldOrders, StoresAndAnswersTheTextByteForByte) {
    // Parsing and writing this out again would change it: the line breaks, the tab, the trailing
    // spaces and the zero in 1.50 would not survive. The 1.50 also shows that an element need not
    // be an object.
    const std::string payload =
        "[\n  {\"id\": \"h1\", \"label\": \"طاولة ٣\",\t\"lines\": []} ,\r\n 1.50 ]  ";
    held_orders::save_held_orders(*conn, payload, at_pos);
    EXPECT_EQ(stored(), payload);
    EXPECT_EQ(held_orders::load_held_orders(*conn, at_pos), payload);
    held_orders::save_held_orders(*conn, "[]", at_pos);
    EXPECT_EQ(held_orders::load_held_orders(*conn, at_pos), "[]") << "from the row";
    // Loading answers "[]" with or without a row, so the count is what shows that the second save
    // replaced the first row and neither removed it nor added another.
    EXPECT_EQ(count("held_orders_state"), 1);
    EXPECT_EQ(count("audit_logs"), 0);
}

TEST_F(HeldOrders, RefusesWhatIsNotAJsonArrayAndKeepsTheOldList) {
    held_orders::save_held_orders(*conn, "[1]", at_pos);
    // Covers the other kinds of JSON value, blank text, an array cut short, two values in a row,
    // text after the array, an unknown escape and a byte that is not UTF-8.
    const std::vector<std::string> refused = {"{}",      "null", "\"[]\"",    "3",
                                              "true",    "",     "   ",       "[1,",
                                              "[1] [2]", "[1]x", "[\"\\q\"]", "[\xff]"};
    for (const auto& payload : refused) {
        EXPECT_EQ(error_text([&] { held_orders::save_held_orders(*conn, payload, at_pos); }),
                  kNotUnderstood)
            << payload;
    }
    EXPECT_EQ(stored(), "[1]");
}

TEST_F(HeldOrders, BoundsThePayloadAtTwoMebibytesBeforeReadingIt) {
    // The helper adds four bytes of its own, two brackets and two quotes, so this holds 2,097,148
    // letters and the bound itself is still accepted.
    const auto at_bound = array_of_size(kMaxPayloadBytes);
    ASSERT_EQ(at_bound.size(), 2'097'152u);
    held_orders::save_held_orders(*conn, at_bound, at_pos);
    EXPECT_EQ(stored().size(), kMaxPayloadBytes);
    // One byte more is refused for its size, even though it is no JSON at all.
    EXPECT_EQ(error_text([&] {
                  held_orders::save_held_orders(*conn, std::string(kMaxPayloadBytes + 1, '{'),
                                                at_pos);
              }),
              kTooMany);
    EXPECT_EQ(error_text([&] {
                  // Well-formed this time, so its length is the one thing that can refuse it.
                  held_orders::save_held_orders(*conn, array_of_size(kMaxPayloadBytes + 1), at_pos);
              }),
              kTooMany);
    EXPECT_EQ(stored(), at_bound);
}

TEST_F(HeldOrders, NeedsThePosScreenExceptForTheOwner) {
    const std::string refused =
        "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات».";
    const auto without = caller_with_screens(manager, {"REPORTS"});
    EXPECT_EQ(error_text([&] { held_orders::save_held_orders(*conn, "[]", without); }), refused);
    EXPECT_EQ(error_text([&] { held_orders::load_held_orders(*conn, without); }), refused);
    // The session lists no screens at all, so it is the role that lets the owner through.
    const auto bare_owner = caller_with_screens(owner, {});
    held_orders::save_held_orders(*conn, "[2]", bare_owner);
    EXPECT_EQ(held_orders::load_held_orders(*conn, bare_owner), "[2]");
    EXPECT_EQ(value("SELECT updated_by FROM held_orders_state"), owner);
}

TEST_F(HeldOrders, TheLastSaveWins) {
    held_orders::save_held_orders(*conn, "[\"first\"]", at_pos);
    held_orders::save_held_orders(*conn, "[\"second\"]", caller_with_screens(manager, {"POS"}));
    EXPECT_EQ(value("SELECT updated_by FROM held_orders_state"), manager);
    EXPECT_EQ(held_orders::load_held_orders(*conn, at_pos), "[\"second\"]");
    // SQLite's datetime() answers "YYYY-MM-DD HH:MM:SS", so the two are equal only when the time
    // was stored in just that form.
    EXPECT_EQ(value("SELECT updated_at = datetime(updated_at) FROM held_orders_state"), 1);
}

}  // namespace
