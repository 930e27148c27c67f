// The owner's loss list and the reclassification of wrong entries as corrections.
// Zone runs: these cases read or write local days and times.

#include "application/stock_corrections/losses.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using test_support::error_text;

// Shared by the list and the marking cases, because both functions refuse the manager with the
// same text.
constexpr const char* kOwnerOnly = "Access denied: Owner privilege required for this operation";

// Gives each test one material, an owner, a manager and a helper that writes movements straight
// into the table. The losses and mark wrappers call as the owner; tests of a refusal call the
// functions directly with the manager.
class StockLosses : public test_support::MigratedFile {
protected:
    // The manager is given the INVENTORY screen and the owner none, so the outcomes below turn on
    // the role and not on a granted screen.
    StockLosses()
        : owner(caller_with_screens(add_user("owner", "OWNER"), {})),
          manager(caller_with_screens(add_user("manager", "MANAGER"), {"INVENTORY"})) {
        milk = test_support::seed_material(
            *conn, {.name = "Milk", .base_unit = "ML", .stock_milli = 5000000});
    }

    // A movement `ago` before now ("-2 hours"), in the SQL form or in RFC 3339.
    std::int64_t movement(const std::string& type, std::int64_t qty, std::int64_t cost,
                          const std::string& ago = "-1 hours", bool rfc = false,
                          std::optional<std::string> notes = std::nullopt,
                          std::optional<std::int64_t> material = std::nullopt) {
        // Both statements bind the same seven values and differ only in how created_at is written:
        // "YYYY-MM-DD HH:MM:SS" or the T form with milliseconds and "+00:00". The code under test
        // has to place both in the window and on a day. The insert does not touch raw_materials,
        // so Milk's stock stays at its seeded figure.
        db::run(*conn,
                rfc ? "INSERT INTO raw_material_movements (raw_material_id, movement_type, "
                      "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
                      "total_cost_cents, reference_type, reference_id, notes, user_id, created_at) "
                      "VALUES (?1, ?2, ?3, 0, 0, ?4, 'MANUAL_ADJUSTMENT', 'ADJ-1', ?5, ?6, "
                      "strftime('%Y-%m-%dT%H:%M:%S.250+00:00', 'now', ?7))"
                    : "INSERT INTO raw_material_movements (raw_material_id, movement_type, "
                      "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
                      "total_cost_cents, reference_type, reference_id, notes, user_id, created_at) "
                      "VALUES (?1, ?2, ?3, 0, 0, ?4, 'MANUAL_ADJUSTMENT', 'ADJ-1', ?5, ?6, "
                      "datetime('now', ?7))",
                material.value_or(milk), type, qty, cost, notes, owner.user_id, ago);
        return conn->last_insert_rowid();
    }

    // The offset is in seconds and shifts UTC to local time; 0 makes the local day equal the UTC
    // day that SQLite's date() returns.
    std::vector<stock_corrections::StockLossDto> losses(std::int64_t days, long offset = 0) {
        return stock_corrections::recent_stock_losses(*conn, days, offset, owner);
    }

    // Returns how many movements were changed, which can be fewer than the ids passed in.
    std::uint32_t mark(const std::vector<std::int64_t>& ids,
                       std::optional<std::string> reason = std::nullopt, long offset = 0) {
        return stock_corrections::mark_entry_correction(*conn, ids, reason, offset, owner);
    }

    auth::SessionUser owner, manager;
    std::int64_t milk = 0;
};

TEST_F(StockLosses, TheListShowsLossesOfTheWindowNewestFirst) {
    const auto waste = movement("WASTE", -250000, -1500, "-2 hours", false, "سكب");
    const auto surplus = movement("STOCKTAKE", 100, 20, "-3 hours", true);
    // This row and the next are inside the window and lower the stock, but their types are not
    // losses, so the list has to leave them out.
    movement("ADJUSTMENT", -5, 5);
    movement("SALE_CONSUMPTION", -5, 5);
    const auto old = movement("WASTE", -1, 1, "-3 days");
    // Material 4242 and user 999 do not exist, so enforcement is switched off just long enough to
    // write the orphan row.
    db::run(*conn, "PRAGMA foreign_keys = OFF");
    const auto orphan = movement("WASTE", -1000, 1500, "-1 hours", false, std::nullopt, 4242);
    db::run(*conn, "UPDATE raw_material_movements SET user_id = 999 WHERE id = ?1", orphan);
    db::run(*conn, "PRAGMA foreign_keys = ON");

    auto list = losses(2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, orphan);
    // A loss whose material or user is gone still has to be listed: the name becomes "#" and the
    // id, the unit is empty and the user is a dash. An inner join on either table would drop the
    // row.
    EXPECT_EQ(list[0].material, "#4242");
    EXPECT_EQ(list[0].unit, "");
    EXPECT_EQ(list[0].by, "—");
    EXPECT_EQ(list[1].id, surplus);
    // The sign comes from the quantity and the size from the cost. The stocktake surplus of +100
    // with cost 20 shows as -20, a gain, while the waste of -250000 with cost -1500 shows as 1500,
    // a loss, although its stored cost is negative.
    EXPECT_EQ(list[1].value_cents, -20);
    EXPECT_EQ(list[1].kind, "STOCKTAKE");
    // This row was stored with a "+00:00" suffix and comes back ending in "Z", so the time is
    // rewritten and not passed through.
    EXPECT_TRUE(list[1].at.ends_with("Z")) << list[1].at;
    EXPECT_EQ(list[2].id, waste);
    EXPECT_EQ(list[2].material, "Milk");
    EXPECT_EQ(list[2].unit, "ML");
    EXPECT_EQ(list[2].quantity_milli, -250000);
    EXPECT_EQ(list[2].value_cents, 1500);
    EXPECT_EQ(list[2].notes, "سكب");
    EXPECT_EQ(list[2].by, "Full owner");
    EXPECT_EQ(list[2].day, text("SELECT date(datetime('now', '-2 hours'))"));

    EXPECT_EQ(losses(0).size(), 3u);     // one day at least
    EXPECT_EQ(losses(1000).size(), 4u);  // 365 days, the old one too
    EXPECT_EQ(losses(5)[1].id, old);     // by id, not by time
    // The local day moves with the offset.
    const auto shifted = losses(2, 14 * 3600);
    // The offset of 14 * 3600 is 50400 seconds, the same 14 hours that the query adds before
    // taking the date.
    EXPECT_EQ(shifted[2].day, text("SELECT date(datetime('now', '-2 hours', '+14 hours'))"));
    EXPECT_EQ(error_text([&] { stock_corrections::recent_stock_losses(*conn, 2, 0, manager); }),
              kOwnerOnly);
}

TEST_F(StockLosses, TheListStopsAt500) {
    std::vector<std::int64_t> ids;
    // Of 510 rows, ids[509] down to ids[10] make the 500 listed; the ten oldest are cut off
    // without an error.
    for (int i = 0; i < 510; ++i) ids.push_back(movement("WASTE", -1, 1));
    const auto list = losses(1);
    ASSERT_EQ(list.size(), 500u);
    EXPECT_EQ(list.front().id, ids[509]);
    EXPECT_EQ(list.back().id, ids[10]);
}

TEST_F(StockLosses, MarkingReclassifiesLossesNotesTheReasonAndMarksTheirDays) {
    const auto waste = movement("WASTE", -250000, 1500, "-2 hours", false, " سكب ");
    // This movement lies 24 hours before the waste, so the two normally fall on different days and
    // both days have to be marked.
    const auto count = movement("STOCKTAKE", -100, 20, "-26 hours", true);
    const auto other = movement("ADJUSTMENT", -5, 5);
    const std::string waste_day = text("SELECT date(datetime('now', '-2 hours'))");
    const std::string count_day = text("SELECT date(datetime('now', '-26 hours'))");
    // Only the waste day has a sync row beforehand, so marking must overwrite an existing row for
    // one day and insert a new one for the other.
    db::run(*conn,
            "INSERT INTO connector_report_sync (day, hash, pushed_at) "
            "VALUES (?1, 'abc123', '2020-01-01 00:00:00')",
            waste_day);

    // Five ids change two rows: the repeated waste counts once, the ADJUSTMENT row is no loss, and
    // 999 matches nothing. The blank reason is replaced by the default text seen in the notes
    // below.
    EXPECT_EQ(mark({waste, other, waste, count, 999}, "  "), 2u);
    // Two spaces before the dash are expected: one is the note's own trailing space, the other
    // belongs to the suffix. The note's leading space is gone.
    EXPECT_EQ(text(fmt::format("SELECT movement_type || '/' || reference_type || '/' || notes "
                               "FROM raw_material_movements WHERE id = {}",
                               waste)),
              "ADJUSTMENT/ENTRY_CORRECTION/سكب  — تصحيح خطأ إدخال (مش خسارة)");
    // With no earlier note, only the suffix is stored, without a leading space.
    EXPECT_EQ(text(fmt::format("SELECT notes FROM raw_material_movements WHERE id = {}", count)),
              "— تصحيح خطأ إدخال (مش خسارة)");
    // The quantity keeps its value; only the type, the reference type and the notes change.
    EXPECT_EQ(value(fmt::format("SELECT quantity_delta_milli FROM raw_material_movements "
                                "WHERE id = {}",
                                waste)),
              -250000);
    // Each day reads as day=hash@flag, where the flag is 1 while pushed_at still has its old
    // value, so "dirty@0" means that both columns were replaced. A null pushed_at would make the
    // whole term null, and group_concat would skip that day. The subquery fixes the order of the
    // days.
    EXPECT_EQ(text("SELECT group_concat(day || '=' || hash || '@' || (pushed_at = "
                   "'2020-01-01 00:00:00'), ',') FROM (SELECT * FROM connector_report_sync "
                   "ORDER BY day)"),
              waste_day == count_day ? fmt::format("{}=dirty@0", waste_day)
                                     : fmt::format("{}=dirty@0,{}=dirty@0", count_day, waste_day));
    const auto audit = audits().back();
    EXPECT_EQ(audit.action, "STOCK_LOSS_RECLASSIFIED");
    EXPECT_EQ(audit.entity, "raw_material_movements");
    // The audit keeps the ids as they were requested, with the repeat and the unmatched ones,
    // while the count in its details is that of the rows changed.
    EXPECT_EQ(audit.entity_id, fmt::format("{},{},{},{},999", waste, other, waste, count));
    const std::string days = waste_day == count_day
                                 ? fmt::format(R"(["{}"])", waste_day)
                                 : fmt::format(R"(["{}","{}"])", count_day, waste_day);
    EXPECT_EQ(audit.details,
              fmt::format(R"({{"count":2,"days":{},"reason":"تصحيح خطأ إدخال"}})", days));
    EXPECT_TRUE(losses(30).empty());
    // Reclassifying gives no stock back: the material left the shelf either way, and only its
    // label differs.
    EXPECT_EQ(value("SELECT current_stock_milli FROM raw_materials"), 5000000);
}

TEST_F(StockLosses, MarkingRefusalsAndEmptyRequestsWriteNothing) {
    const auto waste = movement("WASTE", -1, 1);
    const auto audits_before = audits().size();
    EXPECT_EQ(mark({}), 0u);
    EXPECT_EQ(mark({999, 1000}), 0u);
    // The limit applies to the ids as sent, before repeats are removed: 501 copies of one id are
    // refused.
    std::vector<std::int64_t> many(501, waste);
    EXPECT_EQ(error_text([&] { mark(many); }), "اختار 500 حركة بالكتير في المرة.");
    EXPECT_EQ(error_text([&] {
                  stock_corrections::mark_entry_correction(*conn, {waste}, "x", 0, manager);
              }),
              kOwnerOnly);
    EXPECT_EQ(audits().size(), audits_before);
    EXPECT_EQ(count("connector_report_sync"), 0);
    // The movement is still listed as a loss, so none of the calls above changed it, and the
    // accepted request below still has something to mark.
    EXPECT_EQ(losses(1).size(), 1u);

    many.resize(500);
    EXPECT_EQ(mark(many, " typo "), 1u);  // 500 are accepted; the repeats find it changed
    EXPECT_NE(audits().back().details.find(R"("reason":"typo")"), std::string::npos);
}

}  // namespace
