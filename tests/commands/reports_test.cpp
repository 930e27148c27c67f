// Zone runs: these cases read or write local days and times.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/reports/csv.hpp"
#include "application/reports/profit.hpp"
#include "support/command_calls.hpp"
#include "support/scoped_env.hpp"
#include "support/stock_seed.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ReportCommands : public test_support::CommandCalls {
protected:
    // Keeps local days equal to UTC days, so the sale at 09:30+00:00 falls on 14 February on any
    // machine. As a member it is set up after the base class, so the base is built before it takes
    // effect.
    test_support::ScopedEnv tz{"TZ", "UTC"};

    // Both ends belong to the period: the default February gives 28 days, and equal dates give a
    // period of one day.
    json period(const std::string& token, const char* from = "2026-02-01",
                const char* to = "2026-02-28") {
        return {{"sessionToken", token}, {"from", from}, {"to", to}};
    }
    // A product costing 7.00 and one sale of it, 2 × 20.00 on 14 February; returns the product.
    std::int64_t february_sale(const char* product) {
        auto& c = *h.conn;
        const auto id = test_support::seed_product(c, test_support::seed_category(c, "مشروبات"),
                                                   {.name = product, .cost_price_cents = 700});
        db::run(c,
                "INSERT INTO orders (order_number, subtotal_cents, total_cents, created_at) "
                "VALUES ('ORD-1', 4000, 4000, '2026-02-14T09:30:00+00:00')");
        // The order id is written as 1, so the helper must run at most once per test and before
        // any other order is stored. The amounts have to agree with the order row: 2 * 2000 =
        // 4000.
        db::run(c,
                "INSERT INTO order_items (order_id, product_id, unit_price_cents, quantity, "
                "line_total_cents) VALUES (1, ?1, 2000, 2, 4000)",
                id);
        return id;
    }
};

// The owner asks for last month's report and exports it; the file holds what the reply held.
TEST_F(ReportCommands, TheOwnerReadsAndExportsAMonth) {
    const auto owner = h.session("OWNER");
    auto& c = *h.conn;
    // The comma in the name is deliberate: it forces the CSV to quote that field, which is checked
    // below.
    february_sale("لاتيه, كبير");

    const auto report = data("reports_profit", period(owner));
    EXPECT_EQ(report["ordersCount"], 1);
    EXPECT_EQ(report["netSalesCents"], 4000);
    // Two pieces at a cost of 700 make 1400, leaving 4000 - 1400 = 2600 as net profit.
    EXPECT_EQ(report["cogsCents"], 1400);
    EXPECT_EQ(report["netProfitCents"], 2600);
    // Days without sales are listed too, so a day's index is its date minus one: 13 is the 14th.
    EXPECT_EQ(report["byDay"].size(), 28u);
    EXPECT_EQ(
        report["byDay"][13],
        json(
            {{"date", "2026-02-14"}, {"orders", 1}, {"netSalesCents", 4000}, {"cogsCents", 1400}}));
    EXPECT_EQ(report["products"][0]["name"], "لاتيه, كبير");
    EXPECT_EQ(report["products"][0]["menuClass"], "STAR");

    const auto path = data("reports_export_csv", period(owner));
    const auto folder = h.home.documents() / "TALVIK Reports";
    EXPECT_EQ(path, (folder / "تقرير-الأرباح-2026-02-01-إلى-2026-02-28.csv").string());
    // Binary mode keeps line endings and the bytes of the Arabic text untouched, which the
    // byte-for-byte comparison needs.
    std::ifstream in(std::filesystem::path(path.get<std::string>()), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Builds the report again without the router and renders it, so the file must match what the
    // application layer produces for the same dates.
    EXPECT_EQ(bytes, reports::render_profit_csv(
                         reports::profit_report(c, h.caller(1), "2026-02-01", "2026-02-28", 0)));
    // The newlines at both ends pin a whole row: name in quotes, category, 2 sold, then 4000, 1400
    // and 2600 cents written as 40.00, 14.00 and 26.00.
    EXPECT_NE(bytes.find("\n\"لاتيه, كبير\",مشروبات,2,40.00,14.00,26.00,نعم\n"), std::string::npos);

    // A period without orders still writes its file.
    const auto empty = data("reports_export_csv", period(owner, "2025-01-01", "2025-01-01"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(empty.get<std::string>())));
}

// A file from before the input had bounds may hold a waste of 2^53 + 1 pieces: the month it
// falls in is refused with the row to correct, in the reply and the export alike, and the month
// before is read and exported as ever.
TEST_F(ReportCommands, AStoredRowBeyondBoundsStopsItsOwnMonthAlone) {
    const auto owner = h.session("OWNER");
    auto& c = *h.conn;
    const auto tea = february_sale("شاي");
    // Written straight into the table, because the case is about a row the commands' input bounds
    // would not let in. The product 9007199254740993 * 1500 is about 1.35e19, beyond the 9.22e18
    // an int64 can hold.
    db::run(c,
            "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
            "balance_after, unit_cost_cents, reference_type, reference_id, user_id, created_at) "
            "VALUES (?1, 'WASTE_SPOILED', ?2, 0, 1500, 'MANUAL_ADJUSTMENT', 'w', "
            "(SELECT MIN(id) FROM users), '2026-03-03 10:00:00')",
            tea, std::int64_t{9007199254740993});
    // Read right after the insert and on the same connection, since another insert would replace
    // it; the expected message names this row.
    const auto row = c.last_insert_rowid();

    const auto refusal = fmt::format(
        "Stored row cannot be totalled: Profit report total exceeds i64 bounds; correct "
        "inventory_movements row {} (-quantity_delta * unit_cost_cents)",
        row);
    EXPECT_EQ(error("reports_profit", period(owner, "2026-03-01", "2026-03-31"))["message"],
              refusal);
    EXPECT_EQ(error("reports_export_csv", period(owner, "2026-03-01", "2026-03-31"))["message"],
              refusal);
    // February must still add up, which shows that the overflowing row is met only when its own
    // month is totalled.
    EXPECT_EQ(data("reports_profit", period(owner))["netSalesCents"], 4000);
    const auto path = data("reports_export_csv", period(owner));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path.get<std::string>())));
}

TEST_F(ReportCommands, TheScreenRuleTheSessionAndThePeriod) {
    const auto cashier = h.session("CASHIER");
    EXPECT_EQ(error("reports_profit", period(cashier)),
              json({{"code", "HR_ERROR"}, {"message", "هذه العملية متاحة لحساب المدير فقط."}}));
    EXPECT_EQ(error("reports_export_csv", period(cashier)),
              json({{"code", "HR_ERROR"}, {"message", "هذه العملية متاحة لحساب المدير فقط."}}));

    // The manager gets in through a stored REPORTS permission. No sale was seeded in this test, so
    // an allowed report counts 0 orders.
    const auto manager = h.session("MANAGER");
    db::run(*h.conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
            "VALUES ('MANAGER', 'REPORTS', 1, datetime('now'))");
    EXPECT_EQ(data("reports_profit", period(manager))["ordersCount"], 0);

    // The session made with 25h is answered with AUTH_ERROR, apart from the HR_ERROR used for
    // roles and periods.
    EXPECT_EQ(error("reports_profit", period(h.session("OWNER", 25h)))["code"], "AUTH_ERROR");
    const auto owner = h.session("OWNER");
    EXPECT_EQ(error("reports_profit", period(owner, "2026-03-02", "2026-03-01")),
              json({{"code", "HR_ERROR"}, {"message", "تاريخ النهاية قبل تاريخ البداية."}}));
    // 2024 has 366 days, so this period covers 368 counting both ends and is too long even for a
    // leap year.
    EXPECT_EQ(error("reports_export_csv", period(owner, "2024-01-01", "2025-01-02")),
              json({{"code", "HR_ERROR"}, {"message", "أقصى مدة للتقرير سنة واحدة."}}));

    // Built by hand because `period` always supplies both dates. A missing date rejects the call
    // and names the argument, unlike a bad period, which gets an error reply.
    const auto r = h.call("reports_profit", {{"sessionToken", owner}, {"from", "2026-03-01"}});
    EXPECT_TRUE(r.rejected);
    EXPECT_EQ(r.body.rfind("invalid args `to` for command `reports_profit`", 0), 0u) << r.body;
}

}  // namespace
