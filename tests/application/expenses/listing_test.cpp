/*
 * Runs expenses::list_expenses against a database holding four known expenses and checks which ids
 * come back, in what order and with which joined columns. The fixture writes its rows by raw
 * INSERT, with created_at both as RFC 3339 text and in SQLite's own "date space time" form, so the
 * time bounds have to work across the two. One test traces the connection to get the SQL that the
 * list really runs and asks SQLite for its plan. Rows added in a test come on top of the four from
 * SetUp, so an expected list has to allow for those too.
 */
#include "application/expenses/listing.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "infrastructure/persistence/columns.hpp"

#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

class ExpenseList : public test_support::MigratedFile {
protected:
    // Must stay above shift: members are initialized in the order of their declaration, and the
    // shift's initializer reads this id.
    std::int64_t cashier = add_user("c", "CASHIER");
    std::int64_t shift = test_support::insert_shift(*conn, {.cashier_id = cashier});

    // Rows written straight in, each time in the form that its writer used.
    void add(std::int64_t id, std::int64_t category, std::string_view source, bool on_shift,
             std::string_view status, std::string_view created_at) {
        // The values are pasted into the SQL as text, so no argument may contain a single quote.
        // Argument {4}, the cashier, fills both cashier_id and authorized_by; the three
        // cancellation columns are filled together for a CANCELLED row and are NULL otherwise.
        conn->exec(fmt::format(
            "INSERT INTO operational_expenses (id, expense_number, category_id, amount_cents, "
            "payment_source, shift_id, cashier_id, authorized_by, payee, description, status, "
            "cancelled_at, cancelled_by, cancellation_reason, created_at) VALUES ({0}, 'EXP-{0}', "
            "{1}, 100, '{2}', {3}, {4}, {4}, 'p', 'd', '{5}', {6}, {7}, {8}, '{9}')",
            id, category, source, on_shift ? std::to_string(shift) : "NULL", cashier, status,
            status == "CANCELLED" ? "'2026-03-02T00:00:00+00:00'" : "NULL",
            status == "CANCELLED" ? std::to_string(cashier) : "NULL",
            status == "CANCELLED" ? "'typo'" : "NULL", created_at));
    }
    // Keeps the order in which the list answers, so comparing with an expected vector checks the
    // sorting as well as the selection.
    std::vector<std::int64_t> ids(const expenses::ExpenseFilterDto& f) {
        std::vector<std::int64_t> out;
        for (const auto& e : expenses::list_expenses(*conn, f)) out.push_back(e.id);
        return out;
    }

    void SetUp() override {
        // Ids rise with the creation time, so newest first reads 4, 3, 2, 1. Row 2 has the form
        // without a zone and row 3 carries a fraction of a second.
        add(1, 9, "CASHIER_DRAWER", true, "COMMITTED", "2026-03-01T08:00:00+00:00");
        add(2, 11, "EXTERNAL_SAFE", false, "CANCELLED", "2026-03-01 12:30:00");
        add(3, 9, "BANK_TRANSFER", false, "COMMITTED", "2026-03-02T09:15:00.250+00:00");
        add(4, 11, "CASHIER_DRAWER", true, "COMMITTED", "2026-03-03T23:59:59+00:00");
    }
};

TEST_F(ExpenseList, EachFilterNarrowsTheNewestFirstList) {
    using F = expenses::ExpenseFilterDto;
    // A plain text comparison would fail here: a space sorts before "T", so row 2 at "2026-03-01
    // 12:30:00" would fall below the bound "2026-03-01T10:00:00.000Z" although it is later. Both
    // bounds are inclusive. A bare date stands for its midnight, so up to 2026-03-02 leaves out
    // row 3, written at 09:15 that day. The last case fills the filter by position and so depends
    // on the order of the DTO's fields.
    const struct {
        const char* what;
        F filter;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"no filter: all, cancelled ones included", F{}, {4, 3, 2, 1}},
        {"category", F{.category_id = 11}, {4, 2}},
        {"payment source", F{.payment_source = "CASHIER_DRAWER"}, {4, 1}},
        {"an empty payment source matches nothing", F{.payment_source = ""}, {}},
        {"shift", F{.shift_id = shift}, {4, 1}},
        {"status", F{.status = "COMMITTED"}, {4, 3, 1}},
        {"status in lower case", F{.status = "committed"}, {}},
        {"from the exact instant of an RFC 3339 row",
         F{.from_date = "2026-03-01T08:00:00Z"},
         {4, 3, 2, 1}},
        {"from an instant between the two forms",
         F{.from_date = "2026-03-01T10:00:00.000Z"},
         {4, 3, 2}},
        {"up to the exact instant of a row in the other form",
         F{.to_date = "2026-03-01T12:30:00Z"},
         {2, 1}},
        {"up to the last millisecond of a day",
         F{.from_date = "2026-03-02T00:00:00.000Z", .to_date = "2026-03-03T23:59:59.999Z"},
         {4, 3}},
        {"a bare date as the upper bound ends before that day", F{.to_date = "2026-03-02"}, {2, 1}},
        {"a bound that is no time matches nothing", F{.from_date = "yesterday"}, {}},
        {"every filter at once",
         F{11, "CASHIER_DRAWER", shift, "COMMITTED", "2026-03-03T00:00:00Z",
           "2026-03-04T00:00:00Z"},
         {4}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.filter), c.ids) << c.what;
}

TEST_F(ExpenseList, ADaysBoundsKeepTheRowsAtItsEdgesInEitherFormAndZone) {
    // Two pairs of rows, each a second apart across a UTC midnight, with the earlier one in the
    // form without a zone and the later one in RFC 3339.
    add(11, 9, "EXTERNAL_SAFE", false, "COMMITTED", "2026-04-09 23:59:59");
    add(12, 9, "EXTERNAL_SAFE", false, "COMMITTED", "2026-04-10T00:00:00+00:00");
    add(13, 9, "EXTERNAL_SAFE", false, "COMMITTED", "2026-04-10 23:59:59");
    add(14, 9, "EXTERNAL_SAFE", false, "COMMITTED", "2026-04-11T00:00:00+00:00");
    using F = expenses::ExpenseFilterDto;
    // A bound's own offset counts. 10 April at +03:00 runs from 21:00Z on the 9th to 20:59:59.999Z
    // on the 10th, which takes in rows 11 and 12 but not 13, at 23:59:59Z. From 23:59:60Z is read
    // as 23:59:59Z and so keeps row 13; read as the next midnight, it would leave only row 14.
    const struct {
        const char* what;
        F filter;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"a UTC day",
         F{.from_date = "2026-04-10T00:00:00.000Z", .to_date = "2026-04-10T23:59:59.999Z"},
         {13, 12}},
        {"a Cairo summer day begins the UTC evening before",
         F{.from_date = "2026-04-10T00:00:00.000+03:00",
           .to_date = "2026-04-10T23:59:59.999+03:00"},
         {12, 11}},
        {"the next Cairo day",
         F{.from_date = "2026-04-11T00:00:00.000+03:00",
           .to_date = "2026-04-11T23:59:59.999+03:00"},
         {14, 13}},
        {"from the last second of a day", F{.from_date = "2026-04-10T23:59:59Z"}, {14, 13}},
        {"up to the first second of a day",
         F{.to_date = "2026-04-10T00:00:00Z"},
         {12, 11, 4, 3, 2, 1}},
        // SQLite's date functions refuse a 60th second; it is read as the second before it.
        {"a Cairo day that ends on a leap second",
         F{.from_date = "2026-04-10T00:00:00.000+03:00", .to_date = "2026-04-10T23:59:60+03:00"},
         {12, 11}},
        {"from a leap second", F{.from_date = "2026-04-10T23:59:60Z"}, {14, 13}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.filter), c.ids) << c.what;
}

// The plan of the very statements the list runs: a day's bounds are served by the index on the
// creation time and a shift by the index on the shift, never by a scan of every expense.
TEST_F(ExpenseList, ADayAndAShiftAreServedByTheirIndexes) {
    // Holds copies of the SQL, since the text that sqlite3_sql returns belongs to the statement
    // and goes when that is finalized.
    struct Seen {
        std::vector<std::string> statements;
    } seen;
    // SQLite takes a plain function pointer, so the lambda captures nothing and reaches seen
    // through the context argument. The trace has to sit on the connection that the list is given.
    sqlite3_trace_v2(
        conn->raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            // The null check comes first because a string_view cannot be built from a null
            // pointer. The name filter keeps out statements that do not touch the expenses.
            if (sql != nullptr &&
                std::string_view(sql).find("operational_expenses") != std::string_view::npos)
                static_cast<Seen*>(context)->statements.emplace_back(sql);
            return 0;
        },
        &seen);
    using F = expenses::ExpenseFilterDto;
    const struct {
        const char* what;
        F filter;
        std::string index;
    } cases[] = {
        {"a day", F{.from_date = "2026-03-02T00:00:00.000Z", .to_date = "2026-03-02T23:59:59.999Z"},
         "idx_expenses_date"},
        {"a shift", F{.shift_id = shift}, "idx_expenses_shift"},
    };
    // The list counts its rows before it reads them: both statements must find them by index.
    for (const auto& c : cases) {
        seen.statements.clear();
        // Called for the statements it sets off; the ids themselves do not matter here.
        ids(c.filter);
        // Without this, a trace that caught nothing would skip the loop below and the test would
        // pass with no plan looked at.
        ASSERT_FALSE(seen.statements.empty()) << c.what;
        for (const auto& statement : seen.statements) {
            auto plan = conn->prepare("EXPLAIN QUERY PLAN " + statement);
            // Column 3 of EXPLAIN QUERY PLAN is the readable detail. Searching it for "INDEX "
            // plus the name accepts both "USING INDEX" and "USING COVERING INDEX".
            std::string details;
            while (plan.step()) details += db::column_text(plan, 3) + "\n";
            EXPECT_NE(details.find("INDEX " + c.index), std::string::npos) << c.what << ":\n"
                                                                           << statement << "\n"
                                                                           << details;
            // This text is tied to the alias e for the expenses in the list's SQL; if the alias
            // changes, it has to change too.
            EXPECT_EQ(details.find("SCAN e"), std::string::npos) << c.what << ":\n" << details;
        }
    }
    // The callback holds the address of the local seen, while the connection belongs to the
    // fixture and outlives this body.
    sqlite3_trace_v2(conn->raw(), 0, nullptr, nullptr);
}

TEST_F(ExpenseList, RowsCarryTheirJoinedNamesAndNulls) {
    // Category 11 holds rows 4 and 2, so rows[0] is the committed expense on a shift and rows[1]
    // the cancelled one without a shift.
    const auto rows = expenses::list_expenses(*conn, {.category_id = 11});
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].category_name, "إيجار");
    EXPECT_EQ(rows[0].cashier_name, "Full c");
    EXPECT_EQ(rows[0].shift_id, shift);
    EXPECT_EQ(rows[0].cancelled_at, std::nullopt);
    EXPECT_EQ(rows[1].shift_id, std::nullopt);
    EXPECT_EQ(rows[1].status, "CANCELLED");
    EXPECT_EQ(rows[1].cancelled_by, cashier);
    EXPECT_EQ(rows[1].cancellation_reason, "typo");
    EXPECT_EQ(rows[1].created_at, "2026-03-01 12:30:00") << "shown as stored";
}

}  // namespace
