/*
 * Prices carts against promotions stored in a test database and checks who gets which cent. A test
 * saves its offers, builds cart lines and sends them through run(), which evaluates them at one
 * fixed moment; the discount per line, the list of applied offers and the customer's note are then
 * compared. Offers must be saved before the lines are built, because gift lines carry the id of a
 * saved offer. The same carts are also run in strict mode, where most notes become errors. The
 * last test checks the final sharing over runs of equal units against a plain calculation with one
 * weight per unit.
 */
#include "application/promotions/engine.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/promotions/units.hpp"
#include "application/promotions/validity.hpp"
#include "domain/money.hpp"
#include "promotions_fixture.hpp"

namespace {

using nlohmann::json;
using promotions::CartExtras;
using promotions::PromotionLine;
using promotions::StampState;
using promotions_test::error_text;

// Wednesday noon.
const time_text::LocalDateTime kNow{"2025-03-05", 3, 12, 0, 0};

// Public, so that the case tables can build lines and promotions from it.
class Engine : public promotions_test::PromotionsDb {
public:
    // A and B have to stay the first two products created: the combo in the table below names them
    // by the literal ids 1 and 2.
    Engine() {
        a = product("A", 1800, drinks);
        b = product("B", 1200, drinks);
        c = product("C", 999, food);
        trigger = product("T", 1500, drinks);
        g1 = product("G1", 700, food);
        g2 = product("G2", 900, food);
    }

    // The line as the pricing hands it over, with the product's stored category.
    PromotionLine line(std::int64_t product_id, std::int64_t price, std::uint32_t qty,
                       std::optional<std::int64_t> gift = std::nullopt) {
        // The order is gift offer, product, price, quantity, category. The price is the caller's
        // and need not match the stored one, which lets a case sell A at 2000 beside A at 1800.
        return {gift, product_id, price, qty,
                db::query_value<std::int64_t>(
                    *conn, "SELECT category_id FROM products WHERE id = ?1", product_id)};
    }

    promotions::PromotionOutcome run(const std::vector<PromotionLine>& lines,
                                     const CartExtras& extras = {}, std::int64_t manual = 0,
                                     bool strict = false) {
        // The subtotal is worked out from the lines, so the two cannot disagree. It needs 64 bits:
        // 3 × 4,294,967,295 in the huge-quantity test is 12,884,901,885.
        std::int64_t subtotal = 0;
        for (const auto& l : lines) subtotal += l.unit_price_cents * l.quantity;
        return promotions::evaluate_cart(*conn, lines, subtotal, manual, extras, kNow, strict);
    }

    // "KIND name discount" per applied promotion.
    static std::vector<std::string> applied(const promotions::PromotionOutcome& o) {
        // Keeps the order of the outcome, so a comparison also checks which offer was applied
        // first.
        std::vector<std::string> out;
        for (const auto& a : o.applied) {
            out.push_back(fmt::format("{} {} {}", a.kind, a.name, a.discount_cents));
        }
        return out;
    }

    // Items go before the promotions they belong to. The products stay, so their ids hold for the
    // whole table.
    void clear_promotions() { conn->exec("DELETE FROM promotion_items; DELETE FROM promotions;"); }

    std::int64_t a = 0, b = 0, c = 0, trigger = 0, g1 = 0, g2 = 0;
    std::int64_t gift_id = 0;  // the gift offer of the case, which gift lines name
};

// An empty category list lets every product count towards the stamps. The balance comes first here
// for short calls but last in the struct.
StampState stamps(std::int64_t balance, bool enabled = true, std::int64_t reward_after = 5,
                  std::vector<std::int64_t> categories = {}) {
    return {enabled, reward_after, std::move(categories), balance};
}

// Promotions and lines are functions because they need ids that exist only once the fixture is
// running. Discounts are listed in the order of the cart lines.
struct Case {
    std::string what;
    std::function<std::vector<json>(Engine&)> promotions;
    std::function<std::vector<PromotionLine>(Engine&)> lines;
    // Its three parts are the customer's stamps, the typed coupon code and whether the reward is
    // asked for.
    CartExtras extras;
    std::int64_t manual = 0;
    std::vector<std::int64_t> line_discounts;
    std::vector<std::string> applied;
    std::optional<std::string> message;
};

TEST_F(Engine, DiscountsPerLineForEachKindOfPromotion) {
    // A and B cost 1800 + 1200 = 3000 apart, so the price of 2500 saves 500.
    const json combo = {
        {"name", "كومبو"},
        {"kind", "COMBO"},
        {"comboPriceCents", 2500},
        {"items", {{{"productId", 1}, {"quantity", 1}}, {{"productId", 2}, {"quantity", 1}}}}};
    // Without a code the offer is automatic; with one it applies only when the cart names that
    // code.
    const auto percent = [](int p, std::optional<std::string> coupon = std::nullopt) {
        json j = {{"name", fmt::format("خصم {}", p)}, {"kind", "PERCENT"}, {"percent", p}};
        if (coupon) j["couponCode"] = *coupon;
        return j;
    };
    // One unit of T releases one gift unit, which may be G1 or G2. At 100 percent the gift is
    // free.
    const auto gift = [](Engine& e, bool stacks) {
        return json{
            {"name", "هدية"},
            {"kind", "GIFT"},
            {"percent", 100},
            {"stacks", stacks},
            {"items", {{{"productId", e.trigger}, {"quantity", 1}}}},
            {"giftItems",
             {{{"productId", e.g1}, {"quantity", 1}}, {{"productId", e.g2}, {"quantity", 1}}}}};
    };
    const std::vector<Case> cases = {
        {"a combo spreads what it saves by price",
         [&](Engine&) { return std::vector<json>{combo}; },
         [](Engine& e) {
             // The 500 is shared in proportion to price: 500 × 1800 / 3000 = 300 and 500 × 1200 /
             // 3000 = 200.
             return std::vector{e.line(e.a, 1800, 1), e.line(e.b, 1200, 1)};
         },
         {},
         0,
         {300, 200},
         {"COMBO كومبو 500"},
         std::nullopt},
        {"a combo applied twice carries its count in the name",
         [&](Engine&) { return std::vector<json>{combo}; },
         [](Engine& e) {
             return std::vector{e.line(e.a, 1800, 2), e.line(e.b, 1200, 2)};
         },
         {},
         0,
         {600, 400},
         {"COMBO كومبو × 2 1000"},
         std::nullopt},
        {"a combo that saves nothing does not apply",
         [&](Engine&) {
             auto j = combo;
             // Exactly what the items cost apart: a saving of zero leaves the offer out of the
             // applied list altogether.
             j["comboPriceCents"] = 3000;
             return std::vector<json>{j};
         },
         [](Engine& e) {
             return std::vector{e.line(e.a, 1800, 1), e.line(e.b, 1200, 1)};
         },
         {},
         0,
         {0, 0},
         {},
         std::nullopt},
        {"a combo takes the cheaper of two lines of one product",
         [&](Engine&) { return std::vector<json>{combo}; },
         [](Engine& e) {
             // The pair is made with the A at 1800, so it saves 3000 - 2500 = 500. With the A at
             // 2000 it would have saved 700. The dearer line keeps its full price.
             return std::vector{e.line(e.a, 2000, 1), e.line(e.a, 1800, 1), e.line(e.b, 1200, 1)};
         },
         {},
         0,
         {0, 300, 200},
         {"COMBO كومبو 500"},
         std::nullopt},
        {"a percentage is taken of the base sum, cut toward zero",
         [&](Engine&) { return std::vector<json>{percent(15)}; },
         [](Engine& e) { return std::vector{e.line(e.c, 999, 1)}; },
         {},
         0,
         {149},
         {"PERCENT خصم 15 149"},
         std::nullopt},
        {"an amount is spread with the left-over cent to the earlier line",
         [&](Engine&) {
             return std::vector<json>{{{"name", "جنيه"}, {"kind", "AMOUNT"}, {"amountCents", 100}}};
         },
         [](Engine& e) {
             // A third of 100 is 33 for each line, with one cent over. The fractions are equal, so
             // the cent goes to the first line.
             return std::vector{e.line(e.c, 999, 1), e.line(e.c, 999, 1), e.line(e.c, 999, 1)};
         },
         {},
         0,
         {34, 33, 33},
         {"AMOUNT جنيه 100"},
         std::nullopt},
        {"of two automatic offers worth the same the newer applies",
         [&](Engine&) {
             // Ten percent of 3000 is 300, the same as the fixed amount, so only the order of
             // saving can decide.
             return std::vector<json>{{{"name", "قديم"}, {"kind", "AMOUNT"}, {"amountCents", 300}},
                                      percent(10)};
         },
         [](Engine& e) {
             return std::vector{e.line(e.a, 1800, 1), e.line(e.b, 1200, 1)};
         },
         {},
         0,
         {180, 120},
         {"PERCENT خصم 10 300"},
         std::nullopt},
        {"a valid coupon beats a smaller automatic offer",
         [&](Engine&) {
             // The typed code has spaces around it and a capital letter, and still matches. Its 20
             // percent is 360 against 90 for the automatic offer.
             return std::vector<json>{percent(5), percent(20, "save20")};
         },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, " Save20 ", false},
         0,
         {360},
         {"PERCENT خصم 20 360"},
         std::nullopt},
        {"a coupon typed in an Arabic keyboard's digits is the printed code",
         [&](Engine&) { return std::vector<json>{percent(20, "eid25")}; },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, "EID٢۵", false},
         0,
         {360},
         {"PERCENT خصم 20 360"},
         std::nullopt},
        {"a coupon worth no more than the automatic offer loses to it",
         [&](Engine&) {
             // Both are worth 180. A coupon has to be worth strictly more to win, and when it
             // loses the customer is told why.
             return std::vector<json>{percent(10, "TEN"), percent(10)};
         },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, "ten", false},
         0,
         {180},
         {"PERCENT خصم 10 180"},
         "فيه عرض أحسن من الكوبون اتطبق بداله."},
        {"an expired coupon is a note and the cart is priced without it",
         [&](Engine&) {
             auto j = percent(20, "OLD");
             // The day before the fixed date of the tests.
             j["validTo"] = "2025-03-04";
             return std::vector<json>{j};
         },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, "OLD", false},
         0,
         {0},
         {},
         "الكوبون ده مش شغال في الوقت ده."},
        {"an unknown coupon is a note",
         [&](Engine&) { return std::vector<json>{}; },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, "NOPE", false},
         0,
         {0},
         {},
         "الكوبون ده مش موجود."},
        {"a switched-off coupon is a note of its own",
         [&](Engine&) {
             auto j = percent(20, "OFF");
             // The coupon is found but inactive, and its note differs from the one for a code that
             // does not exist.
             j["isActive"] = false;
             return std::vector<json>{j};
         },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, "off", false},
         0,
         {0},
         {},
         "الكوبون ده متوقف."},
        {"a coupon below its minimum names the minimum",
         [&](Engine&) {
             auto j = percent(20, "BIG");
             // The minimum is held in the smallest unit, so 250050 appears in the note as 2500.50;
             // the cart is worth only 1800.
             j["minSubtotalCents"] = 250050;
             return std::vector<json>{j};
         },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, "BIG", false},
         0,
         {0},
         {},
         "الكوبون محتاج طلب بـ 2500.50 ج.م على الأقل."},
        {"a coupon of another category reaches no item",
         [&](Engine& e) {
             auto j = percent(20, "FOOD");
             // The cart holds only a drink, so the coupon itself is valid but has nothing to be
             // taken from.
             j["categoryId"] = e.food;
             return std::vector<json>{j};
         },
         [](Engine& e) { return std::vector{e.line(e.a, 1800, 1)}; },
         {std::nullopt, "FOOD", false},
         0,
         {0},
         {},
         "مفيش أصناف في الطلب يطبق عليها الكوبون."},
        {"one trigger releases one gift, on the dearest gift line",
         [&](Engine& e) { return std::vector<json>{gift(e, false)}; },
         [](Engine& e) {
             // One T allows one gift, while the cart asks for three gift units. One G2 at 900
             // becomes free; the other G2 and the G1 are charged, and the note says so.
             return std::vector{e.line(e.trigger, 1500, 1), e.line(e.g1, 700, 1, e.gift_id),
                                e.line(e.g2, 900, 2, e.gift_id)};
         },
         {},
         0,
         {0, 0, 900},
         {"GIFT هدية 900"},
         "«هدية»: 1 هدية بس على الأصناف اللي في الطلب، والباقي بسعره."},
        {"a gift line without its trigger is charged, with the needs-an-item note",
         [&](Engine& e) { return std::vector<json>{gift(e, false)}; },
         [](Engine& e) { return std::vector{e.line(e.g1, 700, 1, e.gift_id)}; },
         {},
         0,
         {0},
         {},
         "هدية «هدية» محتاجة صنف من العرض في الطلب."},
        {"a stacking gift and an automatic percentage both apply",
         [&](Engine& e) {
             // The gift takes all 700 of G1, so the percentage finds only the 1500 of T left and
             // gives 150.
             return std::vector<json>{gift(e, true), percent(10)};
         },
         [](Engine& e) {
             return std::vector{e.line(e.trigger, 1500, 1), e.line(e.g1, 700, 1, e.gift_id)};
         },
         {},
         0,
         {150, 700},
         {"GIFT هدية 700", "PERCENT خصم 10 150"},
         std::nullopt},
        {"a non-stacking gift worth no more than the automatic offer loses",
         [&](Engine& e) {
             auto g = gift(e, false);
             g["percent"] = 50;  // 350 on G1
             return std::vector<json>{g,
                                      {{"name", "ثابت"}, {"kind", "AMOUNT"}, {"amountCents", 350}}};
         },
         [](Engine& e) {
             // The fixed 350 is spread over 1500 and 700: 238.64 and 111.36 are cut to 238 and
             // 111, and the cent left over goes to the larger fraction. The gift line now shares
             // in the ordinary offer like any other line.
             return std::vector{e.line(e.trigger, 1500, 1), e.line(e.g1, 700, 1, e.gift_id)};
         },
         {},
         0,
         {239, 111},
         {"AMOUNT ثابت 350"},
         "فيه عرض أحسن من «هدية» اتطبق بداله، والهدية بسعرها."},
        {"a gift line of an offer that is not running is an orphan",
         [&](Engine&) { return std::vector<json>{}; },
         [](Engine& e) { return std::vector{e.line(e.g1, 700, 1, 424242)}; },
         {},
         0,
         {0},
         {},
         "فيه هدية لعرض مش شغال دلوقتي، وهتتحسب بسعرها."},
        {"the stamp reward frees the cheapest qualifying unit",
         [&](Engine&) { return std::vector<json>{}; },
         [](Engine& e) {
             // Only one unit is free, the cheapest of the three, so the line with two of C gets
             // 999 and not 1998.
             return std::vector{e.line(e.a, 1800, 1), e.line(e.c, 999, 2)};
         },
         {stamps(5), std::nullopt, true},
         0,
         {0, 999},
         {"LOYALTY مكافأة الولاء (صنف مجاني) 999"},
         std::nullopt},
        {"a manual discount of the whole subtotal leaves nothing to discount",
         [&](Engine&) {
             return std::vector<json>{combo, percent(10)};
         },
         [](Engine& e) {
             // The subtotal is 3000 and the manual discount takes all of it, so neither offer is
             // listed, not even with a discount of zero.
             return std::vector{e.line(e.a, 1800, 1), e.line(e.b, 1200, 1)};
         },
         {},
         3000,
         {0, 0},
         {},
         std::nullopt},
        {"the cap is cut from the last promotion applied backwards",
         [&](Engine&) {
             return std::vector<json>{combo, percent(10)};
         },
         [](Engine& e) {
             // The weights are 300, 200 and 99, together 599. Shares of 499 come to 249.92, 166.61
             // and 82.47; cut down they make 497, and the two missing cents go to the largest
             // fractions. C thus keeps 82 although the percentage is no longer listed.
             return std::vector{e.line(e.a, 1800, 1), e.line(e.b, 1200, 1), e.line(e.c, 999, 1)};
         },
         // The combo's 500 and 10 % of 999 = 99 exceed the 499 that the manual discount
         // leaves: the percentage goes first, then one cent of the combo; the lines share the
         // 499 in proportion to what each unit had.
         {},
         3500,
         {250, 167, 82},
         {"COMBO كومبو 499"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        clear_promotions();
        gift_id = 0;
        // Saved in the order of the list, which is what makes the later offer the newer one in a
        // tie.
        for (const auto& p : c.promotions(*this)) {
            const auto saved = save(p);
            if (saved.kind == "GIFT") gift_id = saved.id;
        }
        // The lines are built only now, after the loop above has set gift_id.
        const auto out = run(c.lines(*this), c.extras, c.manual);
        EXPECT_EQ(out.line_discounts, c.line_discounts) << c.what;
        EXPECT_EQ(applied(out), c.applied) << c.what;
        EXPECT_EQ(out.message, c.message) << c.what;
        std::int64_t sum = 0;
        for (auto d : out.line_discounts) sum += d;
        // No cent may be lost or made up in rounding: the line shares add up to the promotion and
        // loyalty discounts. The manual discount is not part of either side.
        EXPECT_EQ(sum, out.promotion_discount + out.loyalty_discount) << c.what;
    }
}

TEST_F(Engine, TheStampRewardCountsAndRedeemsStamps) {
    // Five units in all: two drinks and three of C.
    const std::vector<PromotionLine> lines = {line(a, 1800, 2), line(c, 999, 3)};
    struct StampCase {
        std::string what;
        CartExtras extras;
        // A free unit earns no stamp, so five units with a reward earn 4. With drinks alone
        // counting, two units less the free one earn 1, and the reward is a drink at 1800 although
        // C is cheaper. Redeeming costs the 5 stamps of one reward, not the whole balance of 9.
        std::int64_t earned, redeemed, loyalty;
        std::optional<std::string> message;
    };
    const std::vector<StampCase> cases = {
        {"exactly enough stamps", {stamps(5), std::nullopt, true}, 4, 5, 999, std::nullopt},
        {"too few stamps",
         {stamps(4), std::nullopt, true},
         5,
         0,
         0,
         "العميل معاه 4 من 5 — لسه مكملش المكافأة."},
        {"only the drinks count",
         {stamps(9, true, 5, {drinks}), std::nullopt, true},
         1,
         5,
         1800,
         std::nullopt},
        {"no qualifying item",
         {stamps(9, true, 5, {424242}), std::nullopt, true},
         0,
         0,
         0,
         "مفيش صنف في الطلب ينفع يبقى المكافأة."},
        {"loyalty switched off",
         {stamps(9, false), std::nullopt, true},
         0,
         0,
         0,
         "برنامج الولاء مقفول."},
        {"no reward asked", {stamps(9), std::nullopt, false}, 5, 0, 0, std::nullopt},
        {"a reward without a customer is ignored",
         {std::nullopt, std::nullopt, true},
         0,
         0,
         0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto out = run(lines, c.extras);
        EXPECT_EQ(out.stamps_earned, c.earned) << c.what;
        EXPECT_EQ(out.stamps_redeemed, c.redeemed) << c.what;
        EXPECT_EQ(out.loyalty_discount, c.loyalty) << c.what;
        EXPECT_EQ(out.message, c.message) << c.what;
    }
}

// What the repricing shows as a note, the sale refuses.
TEST_F(Engine, LenientNotesAreStrictErrors) {
    // Serves two cases: its code tests an expired coupon, and its id on a gift line stands for an
    // offer that is not running.
    auto expired = save({{"name", "قديم"},
                         {"kind", "PERCENT"},
                         {"percent", 10},
                         {"couponCode", "OLD"},
                         {"validTo", "2025-01-01"}});
    auto gift = save({{"name", "هدية"},
                      {"kind", "GIFT"},
                      {"percent", 100},
                      {"items", {{{"productId", trigger}, {"quantity", 1}}}},
                      {"giftItems", {{{"productId", g1}, {"quantity", 1}}}}});
    struct StrictCase {
        std::string what;
        std::vector<PromotionLine> lines;
        CartExtras extras;
        std::string text;
        // False only for the orphan gift line, which is charged at its price in strict mode too,
        // without an error.
        bool refused;
    };
    const std::vector<StrictCase> cases = {
        {"unknown coupon",
         {line(a, 1800, 1)},
         {std::nullopt, "X", false},
         "الكوبون ده مش موجود.",
         true},
        {"expired coupon",
         {line(a, 1800, 1)},
         {std::nullopt, "old", false},
         "الكوبون ده مش شغال في الوقت ده.",
         true},
        {"too few stamps",
         {line(a, 1800, 1)},
         {stamps(1), std::nullopt, true},
         "العميل معاه 1 من 5 — لسه مكملش المكافأة.",
         true},
        {"loyalty off",
         {line(a, 1800, 1)},
         {stamps(9, false), std::nullopt, true},
         "برنامج الولاء مقفول.",
         true},
        {"gift without its trigger",
         {line(g1, 700, 1, gift.id)},
         {},
         "هدية «هدية» محتاجة صنف من العرض في الطلب.",
         true},
        {"orphan gift line",
         {line(g1, 700, 1, expired.id)},
         {},
         "فيه هدية لعرض مش شغال دلوقتي، وهتتحسب بسعرها.",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.lines, c.extras).message, c.text) << c.what;
        // error_text gives "no error" when nothing is thrown, which the orphan case relies on.
        const std::string strict = error_text([&] { run(c.lines, c.extras, 0, true); });
        if (!c.refused) {
            EXPECT_EQ(strict, "no error") << c.what;
        } else if (c.what == "gift without its trigger") {
            // The strict text goes on to say what to do: remove the gift or add the item.
            EXPECT_EQ(strict, c.text + " احذف الهدية أو ضيف الصنف.") << c.what;
        } else {
            EXPECT_EQ(strict, c.text) << c.what;
        }
    }
    // Asking for the reward without a customer passes silently in the lenient run, as the stamp
    // test shows, but is refused here with a text of its own.
    EXPECT_EQ(error_text([&] {
                  run({line(a, 1800, 1)}, {std::nullopt, std::nullopt, true}, 0, true);
              }),
              "اختار العميل الأول عشان تستخدم المكافأة.");
}

TEST_F(Engine, HugeQuantitiesAreHeldAsCountsWithTheSameOutcome) {
    const auto x = product("X", 3, drinks);
    // Two units cost 6 apart and 5 together, so each application saves a single cent.
    save({{"name", "اتنين"},
          {"kind", "COMBO"},
          {"comboPriceCents", 5},
          {"items", {{{"productId", x}, {"quantity", 2}}}}});
    save({{"name", "عشرة"}, {"kind", "PERCENT"}, {"percent", 10}});
    // The largest 32-bit quantity. A list with one entry per unit would need over four billion of
    // them, so this cart is practical only when equal units are held as a run with a count. The
    // number is odd, which leaves one X over.
    const auto out = run({line(x, 3, 4'294'967'295u), line(c, 999, 1)});
    // 2,147,483,647 applications of the pair save a cent each; 10 % of what is left (one X
    // and C) is 100.
    EXPECT_EQ(applied(out), (std::vector<std::string>{"COMBO اتنين × 2147483647 2147483647",
                                                      "PERCENT عشرة 100"}));
    // The 100 falls wholly on C: the left-over X, at 3 out of 1002, would get 0.3 of a cent, which
    // is cut to nothing.
    EXPECT_EQ(out.line_discounts, (std::vector<std::int64_t>{2147483647, 100}));
}

// Applications that take whole runs at once give each application the shares it would get
// alone: 799 over 1800, 1800, 1200 is 300, 299, 200.
TEST_F(Engine, RepeatedComboApplicationsShareLikeSingleOnes) {
    save({{"name", "عيلة"},
          {"kind", "COMBO"},
          {"comboPriceCents", 4001},
          {"items", {{{"productId", a}, {"quantity", 2}}, {{"productId", b}, {"quantity", 1}}}}});
    // Each of the two applications gives 599 to the A units and 200 to B, hence 1198 and 400.
    // Sharing the whole 1598 by line totals of 7200 and 2400 would give 1199 and 399.
    const auto out = run({line(a, 1800, 4), line(b, 1200, 2)});
    EXPECT_EQ(out.line_discounts, (std::vector<std::int64_t>{1198, 400}));
    EXPECT_EQ(applied(out), (std::vector<std::string>{"COMBO عيلة × 2 1598"}));
}

TEST_F(Engine, AnEmptyCartGetsNothing) {
    // The coupon is valid and its code matches, but without lines there is nothing to take it
    // from, so the result is a note and an empty list of discounts.
    save({{"name", "كوبون"}, {"kind", "AMOUNT"}, {"amountCents", 100}, {"couponCode", "C"}});
    const auto out = run({}, {std::nullopt, "c", false});
    EXPECT_TRUE(out.applied.empty());
    EXPECT_TRUE(out.line_discounts.empty());
    EXPECT_EQ(out.message, "مفيش أصناف في الطلب يطبق عليها الكوبون.");
}

// The sharing over runs must give, line by line, what sharing over one weight per unit gives.
TEST(UnitRuns, FinalSharingMatchesOneWeightPerUnit) {
    // A fixed seed makes each run of the test draw the same numbers, so a failing round can be
    // repeated.
    std::uint64_t seed = 12345;
    const auto next = [&](std::uint64_t n) {
        // The multiplication is meant to overflow, which is well defined for unsigned numbers. The
        // result is taken from the high bits, as the low bits of such a generator repeat quickly;
        // it lies between 0 and n - 1, so n must not be zero.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    for (int round = 0; round < 300; ++round) {
        promotions::Units units;
        // Three parallel lists with one entry per unit: what the unit was discounted, its price
        // and its line.
        std::vector<std::int64_t> weights, prices, line_of;
        // One to five lines at prices from 1 to 50, with one to four units each, so at most 20
        // units.
        const std::size_t lines = 1 + next(5);
        for (std::size_t l = 0; l < lines; ++l) {
            const auto price = static_cast<std::int64_t>(1 + next(50));
            const auto qty = 1 + next(4);
            units.add_line(l, 1, std::nullopt, std::nullopt, price, qty);
        }
        units.sort_by_price();
        // Random discounts, split into runs as the rules would.
        for (std::size_t i = 0; i < units.order().size(); ++i) {
            // Goes by index and reads the size again on each pass, since splitting a run changes
            // the collection being walked.
            const std::size_t id = units.order()[i];
            // The split point lies between 1 and count - 1, so neither part is empty; a run of 3
            // is cut at 1 or 2.
            if (units.run(id).count > 1 && next(2))
                units.split(id, 1 + next(units.run(id).count - 1));
        }
        std::int64_t discounts = 0;
        for (std::size_t id : units.order()) {
            auto& r = units.run(id);
            // The discount is per unit and at most the price, so the run as a whole is worth
            // discount × count.
            r.discount = static_cast<std::int64_t>(next(static_cast<std::uint64_t>(r.price) + 1));
            for (std::uint64_t k = 0; k < r.count; ++k) {
                weights.push_back(r.discount);
                prices.push_back(r.price);
                line_of.push_back(static_cast<std::int64_t>(r.line));
            }
            discounts += r.discount * static_cast<std::int64_t>(r.count);
        }
        std::int64_t subtotal = 0;
        for (auto p : prices) subtotal += p;
        // Anything from zero to the full subtotal, so it can fall below or above the sum of the
        // discounts and both ways of sharing are tried.
        const auto total =
            static_cast<std::int64_t>(next(static_cast<std::uint64_t>(subtotal) + 1));

        std::vector<std::int64_t> expected(lines, 0);
        auto shares = money::allocate_proportional(weights, std::min(discounts, total));
        std::int64_t placed = 0;
        for (auto s : shares) placed += s;
        // What the discounts cannot absorb goes into the room left under each price. With prices
        // 10 and 6, discounts 4 and 0 and a total of 9, the first pass places 4 and 0; the rooms
        // are then 6 and 6, and the other 5 split into 3 and 2, which makes 7 and 2.
        if (placed < total) {
            std::vector<std::int64_t> rooms;
            std::int64_t room_sum = 0;
            for (std::size_t u = 0; u < prices.size(); ++u) {
                rooms.push_back(std::max<std::int64_t>(prices[u] - shares[u], 0));
                room_sum += rooms.back();
            }
            const auto more =
                money::allocate_proportional(rooms, std::min(room_sum, total - placed));
            for (std::size_t u = 0; u < shares.size(); ++u) shares[u] += more[u];
        }
        // Units were listed in price order, so line_of leads each share back to its cart line.
        for (std::size_t u = 0; u < shares.size(); ++u) expected[line_of[u]] += shares[u];
        // ASSERT stops at the first round that differs, and the round number is printed with it.
        ASSERT_EQ(promotions::allocate_to_lines(units, total), expected) << "round " << round;
    }
}

}  // namespace
