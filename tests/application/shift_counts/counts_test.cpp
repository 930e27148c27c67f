/*
 * Checks the closing count of materials: which materials are listed, what a shortage may mean in
 * unrecorded sales, and who may put a material on the list. The tests seed materials, products and
 * recipes directly and then call the service on the same connection. The estimate is tested on
 * counts built by hand, so no shift has to be opened or closed.
 */
#include "application/shift_counts/counts.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using shift_counts::MaterialCountDto;
using test_support::error_text;

class ShiftCounts : public test_support::MigratedFile {
protected:
    // The base class opens the database before this initializer runs, so the connection can be
    // used here.
    std::int64_t category = test_support::seed_category(*conn);
    int skus_ = 0;

    std::int64_t material(const std::string& name, const std::string& unit, bool active = true,
                          bool flagged = false) {
        // The counter goes up before it is used, so the first SKU is RM-1 and no two materials in
        // a test share one.
        const auto id = test_support::seed_material(*conn, {.sku = "RM-" + std::to_string(++skus_),
                                                            .name = name,
                                                            .base_unit = unit,
                                                            .stock_milli = 1000,
                                                            .is_active = active});
        // The flag is set by SQL and not through the service, so the listing test does not depend
        // on the permission rules.
        db::run(*conn, "UPDATE raw_materials SET count_at_close = ?1 WHERE id = ?2", flagged, id);
        return id;
    }
};

TEST_F(ShiftCounts, EstimatesOnlyPieceShortagesOfMaterialsActiveProductsUse) {
    const auto cups = material("Cups", "PCS");
    const auto lids = material("Lids", "PCS");
    const auto milk = material("Milk", "ML");
    // Makes a product that uses one piece (1000 milli) of the material. The price also forms the
    // name, so different prices give different products.
    const auto used_by = [&](std::int64_t m, std::int64_t price, bool product_active,
                             bool recipe_active) {
        const auto p = test_support::seed_product(*conn, category,
                                                  {.name = "P" + std::to_string(price),
                                                   .selling_price_cents = price,
                                                   .is_active = product_active});
        const auto r = test_support::seed_recipe(*conn, p, {{m, 1000}});
        db::run(*conn, "UPDATE product_recipes SET is_active = ?1 WHERE id = ?2", recipe_active, r);
    };
    // These two are the only active uses of the cups, and they average (1000 + 2001) / 2 = 1500.5.
    // The dearer products below would pull the average far up if they were counted.
    used_by(cups, 1000, true, true);
    used_by(cups, 2001, true, true);
    used_by(cups, 50000, false, true);  // an inactive product
    used_by(cups, 70000, true, false);  // an inactive recipe
    used_by(lids, 90000, false, true);
    // The milk has an active product and recipe, so its unit is the only reason left for it to get
    // no estimate.
    used_by(milk, 3000, true, true);

    struct Case {
        const char* what;
        std::int64_t material;
        std::string unit;
        std::int64_t diff_milli;
        std::optional<std::int64_t> want;
    };
    // A negative difference is a shortage. The average is rounded only after multiplying: 2.5 *
    // 1500.5 = 3751.25 gives 3751, while rounding it to 1501 first would give 3753. No estimate is
    // an empty value, not 0.
    const std::vector<Case> cases = {
        {"a piece short at an average of 1500.5, rounded half away from zero", cups, "PCS", -1000,
         1501},
        {"2.5 pieces short", cups, "PCS", -2500, 3751},
        {"a surplus", cups, "PCS", 500, std::nullopt},
        {"no difference", cups, "PCS", 0, std::nullopt},
        {"a shortage of a material measured in millilitres", milk, "ML", -2500, std::nullopt},
        {"a shortage of a material no active product uses", lids, "PCS", -1000, std::nullopt},
    };
    for (const auto& c : cases) {
        MaterialCountDto count{
            .raw_material_id = c.material, .base_unit = c.unit, .diff_milli = c.diff_milli};
        EXPECT_EQ(shift_counts::estimate_unrecorded_sales(*conn, count).est_unrecorded_sales_cents,
                  c.want)
            << c.what;
    }
}

// Sugar is added before Beans, so the expected order can only come from sorting. Tea is active but
// not flagged, and Old is flagged but inactive, so each misses one of the two conditions.
TEST_F(ShiftCounts, ListsActiveFlaggedMaterialsByName) {
    material("Sugar", "G", true, true);
    material("Beans", "G", true, true);
    material("Tea", "G", true, false);
    material("Old", "G", false, true);
    std::vector<std::string> names;
    for (const auto& m : shift_counts::materials_to_count(*conn)) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Beans", "Sugar"}));
}

// The right to change the flag comes from holding the RAW_MATERIALS screen and not from the role:
// the same cashier is refused without it and accepted with it.
TEST_F(ShiftCounts, FlagsAMaterialForTheScreensHolders) {
    const auto milk = material("Milk", "ML");
    const auto owner = caller(add_user("owner", "OWNER"));
    const auto cashier_id = add_user("cashier", "CASHIER");
    struct Case {
        const char* what;
        auth::SessionUser user;
        std::int64_t id;
        bool on;
        std::string text;
        std::int64_t flag_after;
    };
    // The cases run in order on one material, each starting from the flag the last one left. The
    // refused cashier asks to switch it off, so the 1 that remains shows that nothing was written.
    const std::vector<Case> cases = {
        {"the owner switches it on", owner, milk, true, "no error", 1},
        {"the same value again", owner, milk, true, "no error", 1},
        {"a cashier without the screen", caller_with_screens(cashier_id, {}), milk, false,
         "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← "
         "الصلاحيات».",
         1},
        {"a cashier holding the screen", caller_with_screens(cashier_id, {"RAW_MATERIALS"}), milk,
         false, "no error", 0},
        {"an unknown material", owner, milk + 100, true, "الخامة دي مش موجودة.", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { shift_counts::set_count_at_close(*conn, c.id, c.on, c.user); }),
                  c.text)
            << c.what;
        // Reads the milk even when the case names an unknown id, to show that the failed call did
        // not touch another row.
        EXPECT_EQ(
            value("SELECT count_at_close FROM raw_materials WHERE id = " + std::to_string(milk)),
            c.flag_after)
            << c.what;
    }
}

}  // namespace
