// Raw-material creation, edit and reads: the checks in their order, the opening movement, the
// base unit that may not change under stored quantities, and the list filters.

#include "application/recipes/raw_materials.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/recipes/recipes_fixture.hpp"

namespace {

using namespace recipes_test;
using recipes::CreateRawMaterialDto;
using recipes::UpdateRawMaterialDto;

// Creation goes through the keeper, who holds the raw materials screen. The two builders give
// valid input, which a test then bends in the one place it is about.
class RawMaterials : public RecipesDb {
protected:
    recipes::RawMaterialDto create(CreateRawMaterialDto input) {
        return recipes::create_raw_material(*conn, input, keeper);
    }
    // After the base unit come the opening stock, the minimum threshold and the unit cost, all
    // left out here, so creating it writes no movement.
    CreateRawMaterialDto milk() { return {"RM-7", "Milk", "DAIRY", "ML", {}, {}, {}}; }
    // Copies a stored material into an update that changes nothing, so a test sets only what it
    // needs. An update has no field for the stock.
    UpdateRawMaterialDto edit(const recipes::RawMaterialDto& m) {
        return {m.id,
                m.sku,
                m.name,
                m.category,
                m.base_unit,
                m.minimum_threshold_milli,
                m.cost_per_base_unit_milli_cents};
    }
};

TEST_F(RawMaterials, CreationRefusalsComeInTheirOrderAndLeaveNothing) {
    create(milk());
    const std::string invalid = "Invalid inventory adjustment: ";
    struct Case {
        CreateRawMaterialDto input;
        bool cashier;
        std::string text;
    };
    // Rows with several faults show the order of the checks: the first is wrong in every text
    // field and still gets the screen refusal, the second reports its blank name before its bad
    // category. Categories and units must match exactly, untrimmed, whereas the SKU is trimmed
    // before the lookup, so ' RM-7' collides with the material made above. The last row overflows
    // on the value of the opening stock: 10^13 x 10^12 is 10^25, past the limit of about 9.2 x
    // 10^18.
    const Case cases[] = {
        {{"", "", "bad", "KG", {}, {}, {}}, true, kScreenDenied},
        {{"RM-9", "   ", "lower", "G", {}, {}, {}}, false, invalid + "SKU and Name are required"},
        {{"", "Milk", "DAIRY", "G", {}, {}, {}}, false, invalid + "SKU and Name are required"},
        {{"RM-9", "X", "coffee_beans", "G", {}, {}, {}},
         false,
         invalid + "Invalid category: coffee_beans"},
        {{"RM-9", "X", "DAIRY ", "G", {}, {}, {}}, false, invalid + "Invalid category: DAIRY "},
        {{"RM-9", "X", "DAIRY", "g", {}, {}, {}}, false, invalid + "Invalid base_unit: g"},
        {{"RM-9", "X", "DAIRY", " G", {}, {}, {}}, false, invalid + "Invalid base_unit:  G"},
        {{"RM-9", "X", "DAIRY", "KG", {}, {}, {}}, false, invalid + "Invalid base_unit: KG"},
        {{"RM-9", "X", "DAIRY", "G", -1, {}, {}}, false, "Financial amount cannot be negative"},
        {{"RM-9", "X", "DAIRY", "G", {}, -1, {}}, false, "Financial amount cannot be negative"},
        {{"RM-9", "X", "DAIRY", "G", {}, {}, -1}, false, "Financial amount cannot be negative"},
        {{" RM-7", "X", "DAIRY", "G", {}, {}, {}},
         false,
         "Raw material with SKU 'RM-7' already exists"},
        {{"RM-9", "X", "DAIRY", "G", 10'000'000'000'000, {}, 1'000'000'000'000},
         false,
         "Arithmetic calculation overflow: Result exceeds i64 bounds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] {
                      recipes::create_raw_material(*conn, c.input, c.cashier ? cashier : keeper);
                  }),
                  c.text)
            << c.input.sku << "/" << c.input.name;
    }
    EXPECT_EQ(count("raw_materials"), 1);
    EXPECT_EQ(count("raw_material_movements"), 0);
}

TEST_F(RawMaterials, CreationTrimsAndRecordsTheOpeningStock) {
    const auto bare = create({"  RM-7  ", " Milk ", "DAIRY", "ML", {}, {}, {}});
    EXPECT_EQ(bare.sku, "RM-7");
    EXPECT_EQ(bare.name, "Milk");
    // A stock of 0 against a threshold of 0 is low, because the rule is at or below.
    EXPECT_TRUE(bare.is_low_stock);
    EXPECT_TRUE(bare.is_active);
    EXPECT_EQ(bare.created_at, bare.updated_at);
    // The token is the name in lower case followed by the SKU with its case kept.
    EXPECT_EQ(text("SELECT search_token FROM raw_materials"), "milk RM-7");
    EXPECT_EQ(count("raw_material_movements"), 0);

    // SKUs that differ only in case are two materials, so rm-7 is accepted beside RM-7.
    const auto lower = create({"rm-7", "قهوة", "MEAT", "G", 2500, 500, 1500});
    EXPECT_EQ(text("SELECT search_token FROM raw_materials WHERE id = 2"), "قهوه rm-7");
    EXPECT_FALSE(lower.is_low_stock);
    // Joins the only movement into one string, so a single comparison covers all these columns.
    // The cost is 2500 x 1500 / 1,000,000 = 3.75, rounded to 4 cents, and the user is 2, the
    // keeper. Recipe and product go through IS NULL because in SQL a null joined with || makes the
    // whole string null. The final 1 says that the movement carries the material's own creation
    // time.
    EXPECT_EQ(text("SELECT raw_material_id || '|' || movement_type || '|' || quantity_delta_milli "
                   "|| '|' || balance_after_milli || '|' || unit_cost_milli_cents || '|' || "
                   "total_cost_cents || '|' || reference_type || '|' || reference_id || '|' || "
                   "notes || '|' || user_id || '|' || (recipe_id IS NULL) || (product_id IS NULL) "
                   "|| '|' || (created_at = '" +
                   lower.created_at + "') FROM raw_material_movements"),
              "2|ADJUSTMENT|2500|2500|1500|4|INITIAL_SETUP|2|Initial stock setup|2|11|1");
    EXPECT_TRUE(audits().empty());
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(RawMaterials, UpdateChangesWhatTheMaterialIsButNeverItsStock) {
    const auto m = create({"RM-1", "Beans", "COFFEE_BEANS", "G", 500, 500, 100});
    create({"RM-2", "Cups", "PACKAGING", "PCS", {}, {}, {}});
    EXPECT_TRUE(m.is_low_stock);

    auto input = edit(m);
    input.name = "  Arabica ";
    // The stock is 500, so one below it is enough to end the low state without touching the stock.
    input.minimum_threshold_milli = 499;
    input.cost_per_base_unit_milli_cents = 150;
    // Times are kept to the second, so creation and update could show the same one. The old date
    // makes a renewed updated_at visible.
    db::run(*conn, "UPDATE raw_materials SET updated_at = '2000-01-01 00:00:00'");
    const auto updated = recipes::update_raw_material(*conn, input, owner);
    EXPECT_EQ(updated.name, "Arabica");
    EXPECT_EQ(updated.current_stock_milli, 500);
    EXPECT_FALSE(updated.is_low_stock);
    EXPECT_EQ(updated.created_at, m.created_at);
    EXPECT_NE(updated.updated_at, "2000-01-01 00:00:00");
    EXPECT_EQ(text("SELECT search_token FROM raw_materials WHERE id = 1"), "arabica RM-1");
    // This one is the opening stock of the beans; the edit adds none.
    EXPECT_EQ(count("raw_material_movements"), 1);

    struct Case {
        UpdateRawMaterialDto input;
        std::string text;
    };
    // The second row has an unknown ID and a taken SKU and gets the SKU refusal, so that check
    // comes before the lookup by ID. A material's own SKU is no duplicate, as the edit above kept
    // RM-1. The last row is wrong in name and category, and the name is reported.
    const Case cases[] = {
        {{1, "RM-2", "X", "DAIRY", "G", 0, 0}, "Raw material with SKU 'RM-2' already exists"},
        {{99, "RM-2", "X", "DAIRY", "G", 0, 0}, "Raw material with SKU 'RM-2' already exists"},
        {{99, "RM-99", "X", "DAIRY", "G", 0, 0}, "Raw material with ID 99 was not found"},
        {{1, "RM-1", "X", "DAIRY", "G", -1, 0}, "Financial amount cannot be negative"},
        {{1, "RM-1", "X", "DAIRY", "G", 0, -1}, "Financial amount cannot be negative"},
        {{1, "RM-1", "", "nope", "G", 0, 0},
         "Invalid inventory adjustment: SKU and Name are required"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { recipes::update_raw_material(*conn, c.input, keeper); }), c.text)
            << c.input.id << " " << c.input.sku;
    }
    EXPECT_EQ(error_text([&] { recipes::update_raw_material(*conn, input, cashier); }),
              kScreenDenied);
}

TEST_F(RawMaterials, BaseUnitIsLockedWhileQuantitiesAreStoredInIt) {
    const std::string locked =
        "مينفعش تغيّر وحدة «Beans» وعليها رصيد أو حركات أو داخلة في وصفة، لأن الكميات "
        "المتسجلة هتتقري بالوحدة الجديدة. اعمل خامة جديدة بالوحدة التانية.";
    const auto product = test_support::seed_product(*conn, category, {});
    const auto option = test_support::seed_option(*conn);
    struct Case {
        std::string what;
        std::int64_t opening;
        bool movement_left, recipe_line, option_line, invoice_line;
        std::string text;
    };
    // The first row is the control whose unit may change. An opening of 1500 leaves both a stock
    // and a movement, so the third row sets the stock back to 0 to show that the movement alone
    // locks the unit. The rows after it start at 0 and have no movement, which leaves the added
    // line as the only cause.
    const Case cases[] = {
        {"nothing stored", 0, false, false, false, false, "no error"},
        {"stock", 1500, false, false, false, false, locked},
        {"a movement, stock back at 0", 1500, true, false, false, false, locked},
        {"a recipe line", 0, false, true, false, false, locked},
        {"an inactive option line", 0, false, false, true, false, locked},
        {"a line of a purchase invoice not yet received", 0, false, false, false, true, locked},
    };
    db::run(*conn, "INSERT INTO suppliers (name, search_token) VALUES ('Roaster', 'roaster')");
    int n = 0;
    for (const auto& c : cases) {
        const std::string sku = "B-" + std::to_string(++n);
        const auto m = create({sku, "Beans", "COFFEE_BEANS", "G", c.opening, {}, 100});
        if (c.movement_left)
            db::run(*conn, "UPDATE raw_materials SET current_stock_milli = 0 WHERE id = ?1", m.id);
        if (c.recipe_line) test_support::seed_recipe(*conn, product, {{m.id, 10}});
        if (c.option_line) test_support::seed_option_line(*conn, option, m.id, 10, false);
        if (c.invoice_line) {
            db::run(*conn,
                    "INSERT INTO purchase_invoices (invoice_number, supplier_id, invoice_date, "
                    "created_by_user_id) VALUES (?1, 1, '2026-03-01', ?2)",
                    sku, owner.user_id);
            // The invoice's ID is read before this insert runs, so it is still that of the row
            // just added. The total is 5000 x 100 / 1,000,000 = 0.5, stored as 1 cent.
            db::run(*conn,
                    "INSERT INTO purchase_invoice_items (purchase_invoice_id, raw_material_id, "
                    "quantity_milli, unit_cost_milli_cents, line_total_cents) "
                    "VALUES (?1, ?2, 5000, 100, 1)",
                    conn->last_insert_rowid(), m.id);
        }
        auto input = edit(m);
        input.base_unit = "PCS";
        EXPECT_EQ(error_text([&] { recipes::update_raw_material(*conn, input, owner); }), c.text)
            << c.what;
        const std::string unit = c.text == "no error" ? "PCS" : "G";
        EXPECT_EQ(recipes::get_raw_material(*conn, m.id).base_unit, unit) << c.what;
        // Everything else may still change.
        input.base_unit = "G";
        input.name = "Beans";
        // For the control this turns PCS back into G, still allowed as nothing is stored. For the
        // others G is the stored unit, so the lock does not apply.
        EXPECT_EQ(error_text([&] { recipes::update_raw_material(*conn, input, owner); }),
                  "no error")
            << c.what;
    }
}

TEST_F(RawMaterials, ListFiltersBySearchCategoryActiveAndLowStock) {
    // The stocks sit around their thresholds: 100 is under 500, 501 is one above it, 5 is above 0,
    // and the cups have 0 at 0. RM-4 is both low and inactive, so the low-stock case shows that
    // this filter does not drop inactive materials.
    create({"RM-1", "ارز", "GROCERY", "G", 100, 500, {}});
    create({"RM-2", "أرز بسمتي", "GROCERY", "G", 501, 500, {}});
    create({"RM-3", "Whole Milk", "DAIRY", "ML", 5, 0, {}});
    create({"RM-4", "Cups", "PACKAGING", "PCS", {}, {}, {}});
    db::run(*conn, "UPDATE raw_materials SET is_active = 0 WHERE sku = 'RM-4'");

    // Joins the SKUs in the order returned, so each case checks the sorting along with the filter.
    const auto names = [&](recipes::RawMaterialListFilterDto f) {
        std::string out;
        for (const auto& m : recipes::list_raw_materials(*conn, f))
            out += (out.empty() ? "" : ",") + m.sku;
        return out;
    };
    struct Case {
        recipes::RawMaterialListFilterDto filter;
        std::string skus;
        std::string what;
    };
    // Names sort by their UTF-8 bytes: Latin before Arabic, and أ (D8 A3) before ا (D8 A7). A
    // search is normalised like the stored token, so أرز also finds ارز, and if nothing is left of
    // it, as with a lone diacritic, it filters nothing. The percent sign reaches the pattern and
    // matches every row. A blank category is ignored, but ' DAIRY' is compared with its blank and
    // finds none.
    const Case cases[] = {
        {{}, "RM-4,RM-3,RM-2,RM-1", "by name bytes: أ before ا"},
        {{.only_active = true}, "RM-3,RM-2,RM-1", "active only"},
        {{.only_active = false}, "RM-4,RM-3,RM-2,RM-1", "false filters nothing"},
        {{.category = "GROCERY"}, "RM-2,RM-1", "category"},
        {{.category = "  "}, "RM-4,RM-3,RM-2,RM-1", "blank category"},
        {{.category = " DAIRY"}, "", "the category is bound untrimmed"},
        {{.category = "NOPE"}, "", "unknown category"},
        {{.only_low_stock = true}, "RM-4,RM-1", "at or below the threshold"},
        {{.search_query = "أرز"}, "RM-2,RM-1", "both sides normalised"},
        {{.search_query = " MILK "}, "RM-3", "lower-cased and trimmed"},
        {{.search_query = "ً "}, "RM-4,RM-3,RM-2,RM-1", "only a diacritic"},
        {{.search_query = "%"}, "RM-4,RM-3,RM-2,RM-1", "a wildcard"},
        {{.search_query = "rm-4"}, "RM-4", "the SKU part, any ASCII case"},
        {{.category = "GROCERY", .search_query = "بسمتي"}, "RM-2", "two parameters"},
    };
    for (const auto& c : cases) EXPECT_EQ(names(c.filter), c.skus) << c.what;
}

TEST_F(RawMaterials, ReadsFailOnARowThatCannotBeRead) {
    create(milk());
    create({"RM-8", "Beans", "COFFEE_BEANS", "G", {}, {}, {}});
    EXPECT_EQ(error_text([&] { recipes::get_raw_material(*conn, 0); }),
              "Raw material with ID 0 was not found");
    // SQLite keeps a text in an integer column when it cannot convert it, which gives a row that
    // exists but cannot be read as a number.
    db::run(*conn, "UPDATE raw_materials SET minimum_threshold_milli = 'x' WHERE id = 2");
    // One such row fails the whole list instead of being left out, while a lookup of the other
    // material still works.
    EXPECT_EQ(error_kind([&] { recipes::list_raw_materials(*conn, {}); }),
              core::AppError::Kind::Database);
    EXPECT_EQ(error_kind([&] { recipes::get_raw_material(*conn, 2); }),
              core::AppError::Kind::Database);
    EXPECT_EQ(recipes::get_raw_material(*conn, 1).name, "Milk");
}

}  // namespace
