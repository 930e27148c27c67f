/*
 * Tests saving, listing, removing and looking up promotions against a migrated database, and the
 * pure clock rules that decide whether a promotion applies at a given moment. The store tests send
 * JSON forms through the same reader and save call, then check the returned record, the table rows
 * and the audit log together. Google Test builds a new fixture for each test, so ids start again
 * at 1 and several expectations rely on that, which makes the order of saves inside a test matter.
 * The validity tests need no database: they pass hand-built records and times straight to the
 * functions.
 */
#include "application/promotions/promotions.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/promotions/validity.hpp"
#include "core/fields.hpp"
#include "promotions_fixture.hpp"
#include "support/fixture.hpp"

namespace {

using nlohmann::json;
using promotions_test::error_text;

using test_support::kScreenDenied;

// Adds three products to the base menu: two drinks, so that an offer can span one category, and
// one food item that can serve as a gift from outside it.
class PromotionStore : public promotions_test::PromotionsDb {
protected:
    PromotionStore() {
        a = product("A", 1800, drinks);
        b = product("B", 1200, drinks);
        g = product("G", 700, food);
    }

    // The smallest form that saves. Tests add one field to it, so a refusal can only come from
    // that field or from p itself.
    json percent(int p) { return {{"name", "خصم"}, {"kind", "PERCENT"}, {"percent", p}}; }

    // Filled from the inserts in order, so a is 1. The expected audit text further down spells
    // that id out, so a product inserted before it would break that test.
    std::int64_t a = 0, b = 0, g = 0;
};

TEST_F(PromotionStore, SaveRefusesWithTheOwnersWords) {
    const auto combo = [&](json items) {
        return json{
            {"name", "كومبو"}, {"kind", "COMBO"}, {"comboPriceCents", 2500}, {"items", items}};
    };
    // A gift form that is valid as it stands; each case passes only the keys that spoil it.
    const auto gift = [&](json extra) {
        json j = {{"name", "هدية"},
                  {"kind", "GIFT"},
                  {"percent", 100},
                  {"items", {{{"productId", a}, {"quantity", 1}}}},
                  {"giftItems", {{{"productId", g}, {"quantity", 1}}}}};
        // update replaces whole top-level values and does not merge arrays, so an empty "items"
        // removes the trigger and a null "percent" removes the gift's value.
        j.update(extra);
        return j;
    };
    struct Case {
        std::string what;
        json form;
        std::string text;
    };
    // Each row breaks one rule and expects its exact message. The quantity rows show that lines
    // are judged singly as well as in total: 2 + 0 and 3 + -1 both add up to the required two
    // units, yet are refused. The bound works the other way round: five lines of 1,000,000 each
    // sit at the limit, but they name one product and add up to 5,000,000, so the sum is refused.
    const std::vector<Case> cases = {
        {"blank name", {{"name", "  "}, {"kind", "PERCENT"}, {"percent", 5}}, "اكتب اسم للعرض."},
        {"unknown kind", {{"name", "x"}, {"kind", "FREE"}}, "نوع العرض مش معروف."},
        {"percent above 100", percent(101), "نسبة الخصم لازم تكون من 1 لـ 100%."},
        {"amount of 0",
         {{"name", "x"}, {"kind", "AMOUNT"}, {"amountCents", 0}},
         "اكتب مبلغ الخصم."},
        {"combo of one unit", combo({{{"productId", a}, {"quantity", 1}}}),
         "الكومبو لازم يكون فيه صنفين على الأقل."},
        {"combo item of quantity 0",
         combo({{{"productId", a}, {"quantity", 2}}, {{"productId", b}, {"quantity", 0}}}),
         "الكومبو لازم يكون فيه صنفين على الأقل."},
        {"combo item of negative quantity",
         combo({{{"productId", a}, {"quantity", 3}}, {{"productId", b}, {"quantity", -1}}}),
         "الكومبو لازم يكون فيه صنفين على الأقل."},
        {"lines of one product past a line's bound once added",
         combo({{{"productId", a}, {"quantity", 1'000'000}},
                {{"productId", a}, {"quantity", 1'000'000}},
                {{"productId", a}, {"quantity", 1'000'000}},
                {{"productId", a}, {"quantity", 1'000'000}},
                {{"productId", a}, {"quantity", 1'000'000}},
                {{"productId", b}, {"quantity", 1}}}),
         "العدد يجب ألا يزيد عن 1,000,000."},
        {"combo without price",
         {{"name", "x"}, {"kind", "COMBO"}, {"items", {{{"productId", a}, {"quantity", 2}}}}},
         "اكتب سعر الكومبو."},
        {"gift without gift items", gift({{"giftItems", json::array()}}),
         "اختار أصناف الهدية اللي العميل يختار منها."},
        {"gift without trigger", gift({{"items", json::array()}}),
         "اختار القسم أو الأصناف اللي عليها الهدية."},
        {"gift product is a trigger", gift({{"giftItems", {{{"productId", a}, {"quantity", 1}}}}}),
         "الصنف مينفعش يبقى في الشرط والهدية مع بعض."},
        {"gift of the offer's own category", gift({{"items", json::array()}, {"categoryId", food}}),
         "صنف الهدية مينفعش يكون من نفس قسم العرض."},
        {"gift without value", gift({{"percent", nullptr}}),
         "حدد الهدية: مجانية (100%) أو نسبة خصم أو مبلغ."},
        {"gift with coupon", gift({{"couponCode", "G"}}), "عرض الهدية بيتطبق لوحده، من غير كوبون."},
        {"combo with coupon",
         {{"name", "x"},
          {"kind", "COMBO"},
          {"comboPriceCents", 1},
          {"items", {{{"productId", a}, {"quantity", 2}}}},
          {"couponCode", "C"}},
         "الكومبو بيتطبق لوحده، من غير كوبون."},
        {"bad hour, checked before the pair",
         [&] {
             // Both ends are filled in, so the refusal comes from hour 25, which is past 23, and
             // not from a missing half.
             auto j = percent(5);
             j["startTime"] = "25:00";
             j["endTime"] = "23:00";
             return j;
         }(),
         "الوقت لازم يكون بالشكل 15:00."},
        {"only a start time",
         [&] {
             auto j = percent(5);
             j["startTime"] = "9:30";
             // A blank end counts as no end, so this reads as a start alone. The one-digit hour in
             // 9:30 is accepted and is not the cause.
             j["endTime"] = " ";
             return j;
         }(),
         "اكتب وقت البداية والنهاية الاتنين، أو سيبهم فاضيين."},
        {"day 7",
         [&] {
             auto j = percent(5);
             // Weekdays stop at 6, which is Saturday in the validity cases below. One unknown day
             // refuses the whole list, even though 1 is valid.
             j["days"] = {1, 7};
             return j;
         }(),
         "يوم مش معروف."},
        {"date not YYYY-MM-DD",
         [&] {
             auto j = percent(5);
             j["validFrom"] = "1/3/2025";
             return j;
         }(),
         "التاريخ لازم يكون بالشكل 2025-03-01."},
        {"date that does not exist",
         [&] {
             auto j = percent(5);
             // Right shape but no such day, as February 2025 has 28 days; the calendar is checked
             // as well as the pattern.
             j["validTo"] = "2025-02-30";
             return j;
         }(),
         "التاريخ لازم يكون بالشكل 2025-03-01."},
        {"from after to",
         [&] {
             auto j = percent(5);
             // One day apart is enough to refuse. Equal dates pass, as the next test shows by
             // saving 2025-03-01 for both ends.
             j["validFrom"] = "2025-03-02";
             j["validTo"] = "2025-03-01";
             return j;
         }(),
         "تاريخ البداية لازم يكون قبل تاريخ النهاية أو في نفس اليوم."},
        {"unknown id",
         [&] {
             auto j = percent(5);
             // A form with an id means an update, so an id with no row is refused instead of being
             // inserted under that number.
             j["id"] = 999;
             return j;
         }(),
         "العرض ده مش موجود."},
    };
    // A refusal must leave neither a promotion nor an audit row. Since no case writes anything,
    // the counts stay at zero and the cases do not affect one another.
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { save(c.form); }), c.text) << c.what;
        EXPECT_EQ(count("promotions"), 0) << c.what;
        EXPECT_EQ(count("audit_logs"), 0) << c.what;
    }
}

TEST_F(PromotionStore, SaveStoresTheNormalisedOfferAndTheFormAsSent) {
    // Nearly every field needs cleaning: text has outer spaces, days repeat and are out of order,
    // the minimum is negative, and the amount, items and stacking flag do not belong to a PERCENT
    // offer.
    const auto saved = save({{"name", " خصم الصبح "},
                             {"kind", " percent "},
                             {"percent", 10},
                             {"amountCents", 500},
                             {"items", {{{"productId", a}, {"quantity", 1}}}},
                             {"stacks", true},
                             {"couponCode", " morning "},
                             {"days", {3, 1, 3}},
                             {"startTime", " 7:00 "},
                             {"endTime", "11:30"},
                             {"validFrom", "2025-03-01"},
                             {"validTo", "2025-03-01"},
                             {"minSubtotalCents", -500}});
    // ordered_json keeps keys in the order they are written, so the comparison below also fixes
    // the field order; plain json would sort them.
    nlohmann::ordered_json written;
    core::to_json(written, saved);
    // Days 3, 1, 3 become 1, 3 and the minimum of -500 becomes 0. Fields foreign to the kind are
    // emptied, and an absent isActive means active. The start time is trimmed but not padded, so
    // it stays 7:00.
    EXPECT_EQ(
        written.dump(),
        R"({"id":1,"name":"خصم الصبح","kind":"PERCENT","percent":10,"amountCents":null,)"
        R"("comboPriceCents":null,"couponCode":"MORNING","categoryId":null,"categoryName":null,)"
        R"("days":[1,3],"startTime":"7:00","endTime":"11:30","validFrom":"2025-03-01",)"
        R"("validTo":"2025-03-01","minSubtotalCents":0,"isActive":true,"items":[],"giftItems":[],)"
        R"("stacks":false,"timesUsed":0,"totalDiscountCents":0})");
    EXPECT_EQ(text("SELECT days FROM promotions"), "1,3");
    // The local variable hides the fixture method of the same name, so the call has to go through
    // this.
    const auto audits = this->audits();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].action, "PROMOTION_SAVED");
    EXPECT_EQ(audits[0].entity_id, "1");
    // The audit keeps the form before any cleaning, with its spaces, repeated days and -500. The
    // id is null because the row did not exist yet when the form was sent.
    EXPECT_EQ(
        audits[0].details,
        R"({"id":null,"name":" خصم الصبح ","kind":" percent ","percent":10,"amountCents":500,)"
        R"("comboPriceCents":null,"couponCode":" morning ","categoryId":null,"days":[3,1,3],)"
        R"("startTime":" 7:00 ","endTime":"11:30","validFrom":"2025-03-01","validTo":"2025-03-01",)"
        R"("minSubtotalCents":-500,"isActive":null,"items":[{"productId":1,"productName":"","quantity":1}],)"
        R"("giftItems":[],"stacks":true})");

    // Codes are compared without regard to case: "Morning" clashes with the stored MORNING.
    EXPECT_EQ(error_text([&] {
                  save({{"name", "تاني"},
                        {"kind", "AMOUNT"},
                        {"amountCents", 5},
                        {"couponCode", "Morning"}});
              }),
              "الكود ده مستخدم في عرض تاني.");
    // Digits are compared as one: a code saved before in other digits still holds its code.
    db::run(*conn, "UPDATE promotions SET coupon_code = 'MORNING٥' WHERE id = 1");
    EXPECT_EQ(error_text([&] {
                  save({{"name", "تالت"},
                        {"kind", "AMOUNT"},
                        {"amountCents", 5},
                        {"couponCode", "morning5"}});
              }),
              "الكود ده مستخدم في عرض تاني.");
    // The digit here is yet another form of five, different from both the stored one and the ASCII
    // 5, and it still matches, as do the spaces and mixed case.
    EXPECT_EQ(promotions::find_promotion_by_coupon(*conn, " Morning۵ "), 1);
    // Passing 1 leaves that promotion out of the search, which is how an offer can be saved again
    // without clashing with its own code.
    EXPECT_EQ(promotions::find_promotion_by_coupon(*conn, "MORNING5", 1), std::nullopt);
    db::run(*conn, "UPDATE promotions SET coupon_code = 'MORNING' WHERE id = 1");
    // A saved record can be sent back as a form. It carries id 1, so this updates the row and its
    // own coupon is no obstacle.
    auto again = json(saved);
    again["isActive"] = false;
    EXPECT_FALSE(save(again).is_active);
}

TEST_F(PromotionStore, ItemsAreStoredByKindAndReplacedOnEverySave) {
    // Two lines of the same product merge into one with quantity 2, which also meets the two-unit
    // minimum. The category is dropped because a combo is defined by its items.
    const auto combo = save(
        {{"name", "كومبو"},
         {"kind", "COMBO"},
         {"comboPriceCents", 2500},
         {"categoryId", drinks},
         {"items", {{{"productId", a}, {"quantity", 1}}, {{"productId", a}, {"quantity", 1}}}}});
    ASSERT_EQ(combo.items.size(), 1u);
    EXPECT_EQ(combo.items[0].quantity, 2);
    {
        auto at_bound = json(combo);
        // 400,000 + 600,000 is exactly 1,000,000, so the limit on a merged line is inclusive.
        at_bound["items"] = {{{"productId", a}, {"quantity", 400'000}},
                             {{"productId", a}, {"quantity", 600'000}}};
        EXPECT_EQ(save(at_bound).items.at(0).quantity, 1'000'000);
    }
    EXPECT_EQ(combo.items[0].product_name, "A");
    EXPECT_EQ(combo.category_id, std::nullopt);

    // Offers competing choices to show which one wins: the percent beats the amount, and the
    // trigger items beat the category. A trigger's quantity of 4 is stored as 1, and stacks
    // survives here although a PERCENT offer loses it.
    const auto gift = save({{"name", "هدية"},
                            {"kind", "GIFT"},
                            {"percent", 50},
                            {"amountCents", 1000},
                            {"categoryId", drinks},
                            {"stacks", true},
                            {"items", {{{"productId", b}, {"quantity", 4}}}},
                            {"giftItems", {{{"productId", g}, {"quantity", 3}}}}});
    EXPECT_EQ(gift.percent, 50);
    EXPECT_EQ(gift.amount_cents, std::nullopt);
    EXPECT_EQ(gift.category_id, std::nullopt);
    EXPECT_TRUE(gift.stacks);
    EXPECT_EQ(gift.items.at(0).quantity, 1);
    EXPECT_EQ(gift.gift_items.at(0).product_id, g);

    // Keeps the combo's id and items and changes only the kind and value. The row count below
    // shows that the old item rows are deleted, not merely left out of the returned record.
    auto to_amount = json(combo);
    to_amount["kind"] = "AMOUNT";
    to_amount["amountCents"] = 300;
    EXPECT_TRUE(save(to_amount).items.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM promotion_items WHERE promotion_id = 1"), 0);
}

TEST_F(PromotionStore, RemovalDeletesUnusedSwitchesOffUsedAndRefusesUnknown) {
    const auto unused = save({{"name", "كومبو"},
                              {"kind", "COMBO"},
                              {"comboPriceCents", 2500},
                              {"items", {{{"productId", a}, {"quantity", 2}}}}});
    const auto used = save(percent(10));
    conn->exec(
        "INSERT INTO orders (order_number, subtotal_cents, discount_cents, total_cents, payment_method) "
        "VALUES ('ORD-1', 100, 10, 90, 'CASH');");
    // Recording a use against the first order is what makes this promotion count as used; its id
    // is 1 in a fresh database.
    db::run(
        *conn,
        "INSERT INTO order_promotions (order_id, promotion_id, name, discount_cents) VALUES (1, ?1, 'x', 10)",
        used.id);
    // The two saves above wrote audit rows of their own. Clearing them lets the later counts of 2
    // stand for the removals alone.
    conn->exec("DELETE FROM audit_logs");

    promotions::delete_promotion(*conn, unused.id, owner);
    promotions::delete_promotion(*conn, used.id, owner);
    EXPECT_EQ(count("SELECT COUNT(*) FROM promotions WHERE id = " + std::to_string(unused.id)), 0);
    EXPECT_EQ(count("promotion_items"), 0);
    // The used offer keeps its row so the order's history still points at something. Its usage
    // count of 1 and total of 10 come from the order_promotions row inserted above.
    const auto list = promotions::list_promotions(*conn, owner);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].is_active);
    EXPECT_EQ(list[0].times_used, 1);
    EXPECT_EQ(list[0].total_discount_cents, 10);
    // Deleting and switching off are logged under the same action.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'PROMOTION_REMOVED'"), 2);

    EXPECT_EQ(error_text([&] { promotions::delete_promotion(*conn, 424242, owner); }),
              "العرض ده مش موجود.");
    // Still 2: the refused removal left no audit row.
    EXPECT_EQ(count("audit_logs"), 2);
}

TEST_F(PromotionStore, TheScreenGuardsListSaveAndRemoval) {
    // The cashier holds a different screen and the clerk holds the right one without being an
    // owner, so access follows the screen. The fixture's owner gets through with no screens
    // listed.
    const auto cashier = caller_with_screens(add_user("cashier", "CASHIER"), {"POS"});
    const auto clerk = caller_with_screens(add_user("clerk", "MANAGER"), {"PROMOTIONS"});
    EXPECT_EQ(error_text([&] { promotions::list_promotions(*conn, cashier); }), kScreenDenied);
    EXPECT_EQ(error_text([&] { promotions::save_promotion(*conn, form(percent(5)), cashier); }),
              kScreenDenied);
    // No promotion exists yet, so the screen message rather than the "not found" one shows that
    // access is checked before the lookup.
    EXPECT_EQ(error_text([&] { promotions::delete_promotion(*conn, 1, cashier); }), kScreenDenied);
    // Getting id 1 also shows that the cashier's refused save left no row behind.
    EXPECT_EQ(promotions::save_promotion(*conn, form(percent(5)), clerk).id, 1);
    EXPECT_EQ(promotions::list_promotions(*conn, clerk).size(), 1u);
}

TEST_F(PromotionStore, ListsPutActiveFirstAndKeepOnlyWhatAppliesNow) {
    save(percent(1));
    auto off = percent(2);
    off["isActive"] = false;
    save(off);
    save(percent(3));
    std::vector<std::int64_t> ids;
    for (const auto& p : promotions::list_promotions(*conn, owner)) ids.push_back(p.id);
    // Active offers come first, with the newer id ahead: 3, then 1. The inactive 2 goes last
    // although it is newer than 1.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 1, 2}));
    ids.clear();
    // None of these offers has a schedule, so only the inactive one drops out at this moment.
    for (const auto& p : promotions::list_active_now(*conn, {"2025-03-05", 3, 12, 0, 0})) {
        ids.push_back(p.id);
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 1}));
}

TEST(Validity, WindowsDaysAndDatesAtTheirEdges) {
    // The weekday is passed by hand beside the date, so the two have to agree in every row;
    // 2025-03-05 is a Wednesday, hence 3.
    const auto at = [](std::string date, int weekday, int hour, int minute) {
        return time_text::LocalDateTime{std::move(date), weekday, hour, minute, 0};
    };
    // The end is earlier than the start, so the window runs over midnight.
    promotions::PromotionDto night;
    night.start_time = "22:00";
    night.end_time = "02:00";
    promotions::PromotionDto same = night;
    same.end_time = "22:00";
    // Saving refuses a start without an end, but the clock check still has to cope with such a
    // record, and treats it as having no hours at all.
    promotions::PromotionDto half = night;
    half.end_time = std::nullopt;
    // Both ends of the range count, and the weekday must also match: Mondays and Wednesdays from 1
    // to 5 March.
    promotions::PromotionDto dated;
    dated.valid_from = "2025-03-01";
    dated.valid_to = "2025-03-05";
    dated.days = {1, 3};
    struct Case {
        std::string what;
        // A reference, not a copy, so the records above must outlive the case list.
        const promotions::PromotionDto& p;
        time_text::LocalDateTime now;
        bool valid;
    };
    // The start is included and the end is not: 01:59 is inside the night window and 02:00 is
    // already out. Saturday 1 March lies within the dates but fails on its weekday.
    const std::vector<Case> cases = {
        {"23:30 inside a window across midnight", night, at("2025-03-05", 3, 23, 30), true},
        {"01:59 inside it", night, at("2025-03-05", 3, 1, 59), true},
        {"02:00 is its end", night, at("2025-03-05", 3, 2, 0), false},
        {"21:59 before it", night, at("2025-03-05", 3, 21, 59), false},
        {"start equal to end never applies", same, at("2025-03-05", 3, 22, 0), false},
        {"a start alone does not limit", half, at("2025-03-05", 3, 3, 0), true},
        {"last day of validity", dated, at("2025-03-05", 3, 12, 0), true},
        {"the day after", dated, at("2025-03-06", 4, 12, 0), false},
        {"first day but a Saturday", dated, at("2025-03-01", 6, 12, 0), false},
        {"a Monday inside the range", dated, at("2025-03-03", 1, 12, 0), true},
    };
    for (const auto& c : cases) EXPECT_EQ(promotions::is_valid_now(c.p, c.now), c.valid) << c.what;
}

TEST(Validity, ParsesHoursAndMinutes) {
    // Results are minutes since midnight: 7:5 gives 7 * 60 + 5 = 425. Hours end at 23 and minutes
    // at 59, and signs or a third part are refused. The last hour is 2^32, which would wrap to 0
    // in 32 bits and pass for midnight if the digits were read without a range check.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"7:5", 425},
        {" 15:00 ", 900},
        {"+1:+1", std::nullopt},
        {"07:30:00", std::nullopt},
        {"24:00", std::nullopt},
        {"9:60", std::nullopt},
        {"-1:00", std::nullopt},
        {"9", std::nullopt},
        {":30", std::nullopt},
        {"4294967296:00", std::nullopt}};
    for (const auto& [t, m] : cases) EXPECT_EQ(promotions::parse_hhmm(t), m) << t;
}

}  // namespace
