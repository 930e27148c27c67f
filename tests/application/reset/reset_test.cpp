/*
 * Seeds a small trading day into a migrated database, runs the trial-data reset on it, and checks
 * what goes, what stays and what the reset writes itself. The fixture's constructor inserts rows
 * through the shared helpers first, then runs the SQL from fmt_sql, which needs the ids they
 * returned. Tests send a request through run, which acts as the owner, and read the tables back;
 * the refusal cases call the reset directly because their caller varies. The backup listing reads
 * the same folder the reset is given.
 */
#include "application/reset/reset.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/backup/files.hpp"
#include "domain/pin_guard.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

// A practice day: a closed shift with sales, its material counts, a promotion applied to a
// sale, a customer's stamps and balance (one manual entry of each that the reset keeps), a
// product and a raw material in stock.
class ResetTrialDataTest : public MigratedFile {
protected:
    ResetTrialDataTest() {
        owner_id = add_user("owner", "OWNER", "1234");
        owner = caller(owner_id);
        const auto category = seed_category(*conn);
        product = seed_product(*conn, category, {.cost_price_cents = 1500, .stock = 12});
        material = seed_material(*conn, {.stock_milli = 500, .cost_milli_cents = 1000});
        const auto shift = insert_shift(
            *conn,
            {.cashier_id = owner_id, .status = "CLOSED", .closed_at = "2026-03-01 16:00:00"});
        order = insert_sale(*conn, shift, owner_id, "CASH", 4000);
        insert_sale_line(*conn, order, product, 1, 4000);
        insert_sale(*conn, shift, owner_id, "CREDIT_CARD", 2500);
        insert_topup(*conn, shift, owner_id, "CASH", 5000);
        // Has to come last: fmt_sql reads order, product, material and owner_id, which would still
        // be 0 any earlier.
        conn->exec(fmt_sql());
    }

    std::string fmt_sql() const {
        // The shift's id is local to the constructor, so the subquery finds it again as the
        // highest id; this holds while the closed shift is the latest one inserted.
        const std::string o = std::to_string(order), s = "(SELECT MAX(id) FROM shifts)",
                          p = std::to_string(product), m = std::to_string(material),
                          u = std::to_string(owner_id);
        // The order_promotions row names promotion 1 outright, so 'Ten off' must stay the first
        // promotion inserted, while the combo is looked up by name. Stamps and balance each get
        // one row tied to the order and one manual row with a NULL order. The count is 100 milli
        // short at 1000 milli-cents a unit, a tenth of a cent, hence a cost difference of 0.
        return "INSERT INTO shift_material_counts (shift_id, raw_material_id, system_milli, "
               "counted_milli, diff_milli, unit_cost_milli_cents, diff_cost_cents, counted_by, "
               "created_at) VALUES (" +
               s + ", " + m + ", 500, 400, -100, 1000, 0, " + u +
               ", '2026-03-01 16:00:00');"
               "INSERT INTO promotions (name, kind, percent, created_at, updated_at) VALUES "
               "('Ten off', 'PERCENT', 10, '2026-03-01 08:00:00', '2026-03-01 08:00:00');"
               "INSERT INTO promotions (name, kind, combo_price_cents, created_at, updated_at) "
               "VALUES ('Combo', 'COMBO', 3000, '2026-03-01 08:00:00', '2026-03-01 08:00:00');"
               "INSERT INTO promotion_items (promotion_id, product_id, quantity) VALUES "
               "((SELECT id FROM promotions WHERE name = 'Combo'), " +
               p +
               ", 2);"
               "INSERT INTO order_promotions (order_id, promotion_id, name, discount_cents) VALUES "
               "(" +
               o +
               ", 1, 'Ten off', 400);"
               "INSERT INTO customers (phone, name, created_at, updated_at) VALUES ('0100', "
               "'Mona', '2026-03-01', '2026-03-01');"
               "INSERT INTO loyalty_ledger (customer_id, order_id, delta, reason, created_at) "
               "VALUES ((SELECT id FROM customers WHERE phone = '0100'), " +
               o +
               ", 1, 'EARNED', "
               "'2026-03-01'), ((SELECT id FROM customers WHERE phone = '0100'), NULL, 2, "
               "'ADJUSTED', '2026-03-01');"
               "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, order_id, "
               "created_by, created_at) VALUES ((SELECT id FROM customers WHERE phone = '0100'), "
               "-1000, 'PAYMENT', " +
               o + ", " + u +
               ", '2026-03-01'), ((SELECT id FROM "
               "customers WHERE phone = '0100'), 700, 'ADJUST', NULL, " +
               u +
               ", '2026-03-01');"
               "";
    }

    fs::path folder() const { return home.documents() / "TALVIK Backups"; }

    reset::ResetResultDto run(reset::ResetTrialDataDto request) {
        return reset::reset_trial_data(*conn, folder(), request, owner);
    }

    std::int64_t owner_id = 0;
    auth::SessionUser owner;
    // Filled by the constructor; 0 stands for not seeded yet.
    std::int64_t product = 0, material = 0, order = 0;
};

TEST_F(ResetTrialDataTest, KeepsTheMenuAndRecordsTheOpeningBalance) {
    // The request holds PIN, confirmation word, zero-stock choice and wipe-menu choice, in that
    // order. The spaces around the word must be tolerated, and an unset wipe-menu choice must
    // count as no.
    const auto result = run({"1234", " مسح ", false, std::nullopt});
    EXPECT_EQ(result.orders_deleted, 2);
    EXPECT_EQ(result.shifts_deleted, 1);
    EXPECT_FALSE(result.menu_wiped);
    EXPECT_FALSE(result.stock_zeroed);
    for (auto table : reset::kTrialDataTables) {
        const std::int64_t left = count(std::string(table));
        // These four are among the tables the reset empties, yet it writes fresh rows to them:
        // opening stock, its audit entry and a sync marker. Their contents are checked one by one
        // further down.
        const bool kept_rows = table == "inventory_movements" ||
                               table == "raw_material_movements" || table == "audit_logs" ||
                               table == "connector_detail_sync";
        if (!kept_rows) {
            EXPECT_EQ(left, 0) << table;
        }
    }
    for (const char* table : {"order_promotions", "shift_material_counts"})
        EXPECT_EQ(count(table), 0) << table;
    // Given a whole query instead of a table name, count returns its single number. The sale's 1
    // stamp is gone and the manual 2 remain.
    EXPECT_EQ(count("SELECT COALESCE(SUM(delta), 0) FROM loyalty_ledger"), 2) << "manual stamps";
    // The payment's -1000 is gone, as is any trace of the 5000 top-up, which leaves the manual
    // 700.
    EXPECT_EQ(count("SELECT COALESCE(SUM(delta_cents), 0) FROM customer_balance_ledger"), 700);
    // fmt_sql adds just one of these; the other comes from the seeding before it.
    EXPECT_EQ(count("customers"), 2) << "customers stay";
    EXPECT_EQ(count("promotions"), 2);
    EXPECT_EQ(count("promotion_items"), 1);
    EXPECT_EQ(value("SELECT stock FROM products"), 12);
    // With the history gone, one movement restates the 12 in stock, so the movements still add up
    // to the stock figure.
    EXPECT_EQ(text("SELECT movement_type || ' ' || quantity_delta || ' ' || reference_type FROM "
                   "inventory_movements"),
              "ADJUSTMENT 12 OPENING_BALANCE");
    // 500 milli is half a unit, and 1000 milli-cents is one cent a unit: 0.5 cents, rounded up to
    // 1.
    EXPECT_EQ(value("SELECT total_cost_cents FROM raw_material_movements"), 1);
    // The details are compared as text, so the order of the JSON keys matters as well as their
    // values.
    EXPECT_EQ(audits(), (std::vector<AuditRow>{{owner_id, "TRIAL_DATA_RESET", "system", "",
                                                "{\"backup\":\"" + result.backup_file +
                                                    "\",\"orders\":2,\"wipe_menu\":false,"
                                                    "\"zero_stock\":false}"}}));
    // The entry must take the first id, as in a table not yet written to.
    EXPECT_EQ(value("SELECT id FROM audit_logs"), 1);
    EXPECT_EQ(text("SELECT kind || '/' || ref FROM connector_detail_sync"), "meta/reset_pending");
    // The sequence holds the last number used, so the next sale becomes 1001.
    EXPECT_EQ(value("SELECT current_value FROM sequences WHERE name = 'order_number'"), 1000);
    const auto backups = backup::list_backups(folder());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].kind, "PRE_RESET");
    EXPECT_EQ(backups[0].file_name, result.backup_file);
}

TEST_F(ResetTrialDataTest, WipesTheMenuWithItsPromotionLinks) {
    // Wiping the menu overrides the explicit false for zero-stock: the result must report both as
    // done.
    const auto result = run({"1234", "مسح", false, true});
    EXPECT_TRUE(result.menu_wiped);
    EXPECT_TRUE(result.stock_zeroed);
    for (auto table : reset::kMenuTables) EXPECT_EQ(count(std::string(table)), 0) << table;
    // With no products left, there is no opening balance to record.
    EXPECT_EQ(count("inventory_movements"), 0);
    EXPECT_EQ(count("promotion_items"), 0);
    // Only the combo depended on menu products, so it is switched off but kept; 'Ten off' stays
    // active.
    EXPECT_EQ(count("SELECT COUNT(*) FROM promotions WHERE is_active = 0"), 1)
        << "the combo lost its products";
    EXPECT_EQ(count("promotions"), 2);
}

TEST_F(ResetTrialDataTest, ZeroesTheStockByDefault) {
    // Leaving zero-stock unset means yes, and a stock of 0 gets no opening movement.
    run({"1234", "مسح", std::nullopt, std::nullopt});
    EXPECT_EQ(value("SELECT stock FROM products"), 0);
    EXPECT_EQ(value("SELECT current_stock_milli FROM raw_materials"), 0);
    EXPECT_EQ(count("inventory_movements"), 0);
}

TEST_F(ResetTrialDataTest, RefusalsChangeNothing) {
    // The guard is cleared by user name without a connection, so its state lives outside this
    // test's database. Clearing it here and at the end keeps the wrong PIN below from carrying
    // over between tests.
    pin_guard::clear("owner");
    const auto cashier = add_user("cash", "CASHIER", "1111");
    struct Case {
        std::string what;
        auth::SessionUser who;
        reset::ResetTrialDataDto request;
        std::string text;
    };
    // Each row breaks one rule only: the cashier gives a valid PIN of their own, the wrong word is
    // one letter longer than the right one, and the wrong PIN comes with the right word.
    const std::vector<Case> cases{
        {"cashier",
         caller(cashier),
         {"1111", "مسح"},
         "Access denied: Owner privilege required for this operation"},
        {"wrong word", owner, {"1234", "امسح"}, "اكتب «مسح» علشان تأكد."},
        {"wrong PIN", owner, {"9999", "مسح"}, "الرقم السري غلط."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { reset::reset_trial_data(*conn, folder(), c.request, c.who); }),
                  c.text)
            << c.what;
    }
    // Added after the loop so that the open shift cannot be the reason for the earlier refusals.
    // The request below is otherwise valid, and its message says other cashiers' shifts must be
    // closed first.
    insert_shift(*conn, {.cashier_id = cashier});
    EXPECT_EQ(error_text([&] {
                  run({"1234", "مسح"});
              }),
              "فيه ورديات مفتوحة لكاشيرية تانيين. اقفلها الأول.");
    EXPECT_EQ(count("orders"), 2);
    // An empty list shows that the refusals come before the backup is taken.
    EXPECT_TRUE(backup::list_backups(folder()).empty());
    pin_guard::clear("owner");
}

}  // namespace
