/*
 * Checks what removing a raw material or a supplier does to the database: the row is deleted when
 * no recorded history refers to it, switched off when history does, and a material with history is
 * refused while an active recipe or option still uses it. Each test starts from the fixture's
 * owner and category, writes recipes, purchases and movements straight into the tables, then calls
 * the removal. It compares the outcome, the Arabic message shown to the user, the rows left behind
 * and the audit entries. The last test covers who may call the removals and how a missing row is
 * told apart from a failing query.
 */
#include "application/catalog_cleanup/cleanup.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using catalog_cleanup::RemoveOutcomeDto;
using test_support::error_kind;
using test_support::error_text;

class CatalogCleanup : public test_support::MigratedFile {
protected:
    // Member initialisers run in declaration order, so owner_id has to stay above owner, which is
    // built from it. The base class is constructed before both, which is why they can already use
    // its helpers and conn.
    std::int64_t owner_id = add_user("boss", "OWNER");
    auth::SessionUser owner = caller(owner_id);
    std::int64_t category = test_support::seed_category(*conn);
    // Raised before each use, so the materials get RM-1, RM-2 and so on and no two in a test share
    // a SKU.
    int skus = 0;

    std::int64_t material(const std::string& name) {
        return test_support::seed_material(*conn,
                                           {.sku = "RM-" + std::to_string(++skus), .name = name});
    }
    std::int64_t product(const std::string& name) {
        return test_support::seed_product(*conn, category, {.name = name});
    }
    // Inserts the movement directly, so a test can choose the type without going through the
    // feature that would record it. This statement does not touch the material's own stock, and
    // the 1000 in both quantity and balance is the same whatever came before.
    void movement(std::int64_t material_id, const std::string& type) {
        db::run(*conn,
                "INSERT INTO raw_material_movements (raw_material_id, movement_type, "
                "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
                "reference_type, reference_id, user_id) VALUES (?1, ?2, 1000, 1000, 0, 'T', "
                "'1', ?3)",
                material_id, type, owner_id);
    }
    // One line on a DRAFT invoice is enough for the material to count as bought. The supplier's
    // name carries the material id, so calls for different materials make different suppliers.
    void bought(std::int64_t material_id) {
        const auto supplier =
            test_support::seed_supplier(*conn, {.name = "S" + std::to_string(material_id)});
        const auto invoice = test_support::seed_invoice(
            *conn, {.supplier_id = supplier, .created_by = owner_id, .status = "DRAFT"});
        db::run(*conn,
                "INSERT INTO purchase_invoice_items (purchase_invoice_id, raw_material_id, "
                "quantity_milli, unit_cost_milli_cents, line_total_cents) VALUES (?1, ?2, 1000, "
                "0, 0)",
                invoice, material_id);
    }
    // System, counted and difference are all zero: being listed in a shift's count is what makes
    // the history, not a discrepancy found there.
    void counted_at_close(std::int64_t material_id) {
        const auto shift = test_support::insert_shift(*conn, {.cashier_id = owner_id});
        db::run(*conn,
                "INSERT INTO shift_material_counts (shift_id, raw_material_id, system_milli, "
                "counted_milli, diff_milli, unit_cost_milli_cents, diff_cost_cents, counted_by, "
                "created_at) VALUES (?1, ?2, 0, 0, 0, 0, 0, ?3, '2026-03-01 09:00:00')",
                shift, material_id, owner_id);
    }
    RemoveOutcomeDto remove(std::int64_t id) {
        return catalog_cleanup::remove_raw_material(*conn, id, owner);
    }
    // The table name is joined into the SQL because SQLite cannot bind an identifier as a
    // parameter. The callers pass literals.
    std::int64_t refs(const std::string& table, std::int64_t id) {
        return count("SELECT COUNT(*) FROM " + table +
                     " WHERE raw_material_id = " + std::to_string(id));
    }
};

TEST_F(CatalogCleanup, RawMaterialWithoutHistoryIsDeletedWithItsRecipeLines) {
    const auto opening = material("Milk");
    // An adjustment alone is not history, so the material can still be deleted, and this row has
    // to go with it.
    movement(opening, "ADJUSTMENT");
    test_support::seed_recipe(*conn, product("Latte"), {{opening, 200}});
    test_support::seed_option_line(*conn, test_support::seed_option(*conn, "Large"), opening, 50);
    const auto r = remove(opening);
    EXPECT_EQ(r.outcome, "DELETED");
    // The 2 is one product recipe line plus one option line. A material used nowhere gets the
    // message without that part, as Sugar shows below.
    EXPECT_EQ(r.message, "اتمسحت «Milk» واتشالت من 2 ريسبي.");
    for (const auto* table :
         {"product_recipe_items", "modifier_option_recipes", "raw_material_movements"}) {
        EXPECT_EQ(refs(table, opening), 0) << table;
    }
    // count takes a bare table name, as here, or a whole SELECT, as refs passes it.
    EXPECT_EQ(count("raw_materials"), 0);

    const auto unused = material("Sugar");
    EXPECT_EQ(remove(unused).message, "اتمسحت «Sugar».");
    // Read before the repeated removal below, so the two entries belong to the two deletions, in
    // the order they were made.
    const auto rows = audits();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (test_support::AuditRow{owner_id, "DELETE", "RAW_MATERIAL",
                                               std::to_string(opening), R"({"name":"Milk"})"}));
    // The row went with the first removal, so a second one reports the id as not found instead of
    // succeeding again.
    EXPECT_EQ(error_text([&] { remove(unused); }),
              "Raw material with ID " + std::to_string(unused) + " was not found");
}

// History is a purchase line, a movement other than an adjustment, or a count at a shift
// close: refused while an active recipe or option uses the material, else switched off.
TEST_F(CatalogCleanup, RawMaterialWithHistoryIsRefusedOrDeactivatedWithItsReason) {
    const std::string bought_reason = "عليها فواتير شراء";
    const std::string moved_reason = "اتسجل عليها بيع أو جرد أو هالك";
    // Pairs the reason expected in the message with a function that creates that history. The
    // second case has both a purchase and a waste movement and expects the purchase reason, so
    // purchases take precedence.
    const std::vector<std::pair<std::string, std::function<void(std::int64_t)>>> histories{
        {bought_reason, [&](std::int64_t id) { bought(id); }},
        {bought_reason, [&](std::int64_t id) { bought(id), movement(id, "WASTE"); }},
        {moved_reason, [&](std::int64_t id) { movement(id, "SALE_CONSUMPTION"); }},
        {moved_reason, [&](std::int64_t id) { movement(id, "STOCKTAKE"); }},
        {moved_reason, [&](std::int64_t id) { counted_at_close(id); }},
    };
    // Numbers the materials M1, M2 and so on, which keeps the names apart in one database and
    // tells which case failed.
    int n = 0;
    for (const auto& [reason, make_history] : histories) {
        const std::string name = "M" + std::to_string(++n);
        const auto id = material(name);
        make_history(id);
        const auto latte = product("Latte " + name);
        const auto recipe = test_support::seed_recipe(*conn, latte, {{id, 100}});
        EXPECT_EQ(error_text([&] { remove(id); }), "«" + name + "» داخلة في وصفة: Latte " + name +
                                                       ". شيلها من الوصفة الأول، وبعدين امسحها.")
            << reason << " " << n;
        // A refusal leaves the material active; the switch-off must not have happened before the
        // recipe check.
        EXPECT_EQ(value("SELECT is_active FROM raw_materials WHERE id = " + std::to_string(id)), 1);

        // Switching the recipe off lifts the refusal although its line still names the material.
        // The history remains, so the second call deactivates instead of deleting.
        db::run(*conn, "UPDATE product_recipes SET is_active = 0 WHERE id = ?1", recipe);
        const auto r = remove(id);
        EXPECT_EQ(r.outcome, "DEACTIVATED") << n;
        EXPECT_EQ(r.message, "«" + name + "» " + reason +
                                 "، فاتوقفت بدل ما تتمسح عشان التقارير القديمة تفضل مظبوطة. مش "
                                 "هتظهر في القوايم الجديدة.")
            << n;
        EXPECT_EQ(value("SELECT is_active FROM raw_materials WHERE id = " + std::to_string(id)), 0);
        EXPECT_EQ(refs("product_recipe_items", id), 1) << "history keeps its recipe lines";
    }
}

// Six different names use the material: A, B and C through recipes, A, D, E and F through options.
// A appears in both groups but may be listed once, and the limit of five leaves one of the six
// out.
TEST_F(CatalogCleanup, TheRefusalNamesUpToFiveUsersOnceEach) {
    const auto id = material("Milk");
    // The purchase is needed for a refusal: without history the removal would delete the material
    // together with its recipe lines, as the first test shows.
    bought(id);
    for (const auto* name : {"A", "B", "C"})
        test_support::seed_recipe(*conn, product(name), {{id, 1}});
    for (const auto* name : {"A", "D", "E", "F"}) {
        test_support::seed_option_line(*conn, test_support::seed_option(*conn, name), id, 1);
    }
    test_support::seed_option_line(*conn, test_support::seed_option(*conn, "Off"), id, 1, false);
    const auto text = error_text([&] { remove(id); });
    const std::string head = "«Milk» داخلة في وصفة: ";
    // Searching backwards from position 0 can match only there, so this is a starts-with test. It
    // is an ASSERT because the cutting below assumes the text begins with head.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const auto list = text.substr(head.size(), text.find(". شيلها") - head.size());
    std::vector<std::string> names;
    // Splits the list at the Arabic comma and its space. Positions are bytes, and the separator
    // takes three in UTF-8, so for A followed by B the comma is at 1 and the next name at 4. After
    // the last name comma is npos, and substr then runs to the end of the text.
    for (std::size_t at = 0;;) {
        const auto comma = list.find("، ", at);
        names.push_back(list.substr(at, comma - at));
        if (comma == std::string::npos) break;
        at = comma + std::string("، ").size();
    }
    EXPECT_EQ(names.size(), 5u) << text;
    // A set drops repeats, so five names in the list and five in the set mean that none came
    // twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 5u) << text;
    EXPECT_FALSE(std::set<std::string>(names.begin(), names.end()).contains("Off")) << text;
}

TEST_F(CatalogCleanup, SuppliersAreDeletedOrDeactivatedAndUnknownIdsNamed) {
    const auto fresh = test_support::seed_supplier(*conn, {.name = "Fresh"});
    const auto cancelled = test_support::seed_supplier(*conn, {.name = "Old"});
    // Even a cancelled invoice counts as history and keeps the supplier's row from being deleted.
    test_support::seed_invoice(
        *conn, {.supplier_id = cancelled, .created_by = owner_id, .status = "CANCELLED"});
    const auto deleted = catalog_cleanup::remove_supplier(*conn, fresh, owner);
    EXPECT_EQ(deleted.outcome, "DELETED");
    EXPECT_EQ(deleted.message, "اتمسح المورد «Fresh».");
    const auto kept = catalog_cleanup::remove_supplier(*conn, cancelled, owner);
    EXPECT_EQ(kept.outcome, "DEACTIVATED");
    EXPECT_EQ(kept.message,
              "«Old» عليه فواتير أو دفعات، فاتوقف بدل ما يتمسح عشان حساباته القديمة. مش هيظهر "
              "في القوايم الجديدة.");
    EXPECT_EQ(value("SELECT is_active FROM suppliers WHERE name = 'Old'"), 0);
    const auto rows = audits();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (test_support::AuditRow{owner_id, "DEACTIVATE", "SUPPLIER",
                                               std::to_string(cancelled), R"({"name":"Old"})"}));
    EXPECT_EQ(error_text([&] { catalog_cleanup::remove_supplier(*conn, fresh, owner); }),
              "Supplier with ID " + std::to_string(fresh) + " was not found");
}

TEST_F(CatalogCleanup, OnlyAMissingRowIsNotFoundAndScreensAreTestedFirst) {
    // Id 99 exists in neither table, yet this user gets AccessDenied: the permission is tested
    // before the look-up, so the answer does not reveal whether the id exists.
    const auto cashier = caller_with_screens(add_user("c", "CASHIER"), {"POS"});
    EXPECT_EQ(error_kind([&] { catalog_cleanup::remove_raw_material(*conn, 99, cashier); }),
              core::AppError::Kind::AccessDenied);
    EXPECT_EQ(error_kind([&] { catalog_cleanup::remove_supplier(*conn, 99, cashier); }),
              core::AppError::Kind::AccessDenied);
    // With the right screen the same id gets past the permission test and is reported as not
    // found.
    const auto stocker = caller_with_screens(add_user("m", "MANAGER"), {"RAW_MATERIALS"});
    EXPECT_EQ(error_kind([&] { catalog_cleanup::remove_raw_material(*conn, 99, stocker); }),
              core::AppError::Kind::RawMaterialNotFound);

    // With the table renamed away the supplier queries fail inside SQLite. That has to come out as
    // a database error, not as a supplier that does not exist.
    conn->exec("PRAGMA foreign_keys = OFF; ALTER TABLE suppliers RENAME TO suppliers_gone;");
    const auto failed =
        test_support::thrown([&] { catalog_cleanup::remove_supplier(*conn, 1, owner); });
    EXPECT_EQ(failed.kind(), core::AppError::Kind::Database) << failed.fmt();
}

}  // namespace
