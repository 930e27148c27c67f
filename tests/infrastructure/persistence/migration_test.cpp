/*
 * Drives the migration runner against real database files and checks what it leaves behind: the
 * recorded versions, the stored table definitions, the seed and repaired rows, the log and the
 * state of the connection. A test starts from an empty file, brings it either to a chosen older
 * version or to the last one, and often plants rows or edits a definition before running the rest.
 * The failure tests then check that a refused run leaves nothing of itself, so the versions
 * recorded before it must still be the ones recorded after it. The tests share the connection held
 * by the fixture, and the order of planting first and migrating second is what gives them their
 * meaning.
 */
#include "infrastructure/persistence/migration.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/persistence/connection.hpp"
#include "support/fixture.hpp"

namespace {

using test_support::thrown;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An empty file, brought to a chosen version by the tests themselves.
class Migrations : public test_support::MigratedFile {
protected:
    // Schema::none keeps the base from migrating, so a test decides for itself how far the file
    // goes and sees the log of its own runs.
    Migrations() : MigratedFile(Schema::none) {}

    // How many migrations the build embeds; ListRunsFromOneToTheLastWithoutAGap states it.
    static std::size_t all() { return migration::migration_list().size(); }
    // How many a file at `version` still has to apply.
    static std::size_t pending_after(std::size_t version) { return all() - version; }

    // Brings the file to `version` with the runner itself, as an older release would have.
    std::size_t migrate_to(std::int64_t version) {
        // Taking the first `version` entries equals taking the versions up to `version` only
        // because the list runs from 1 without a gap. The number must not exceed the list's size,
        // since first() on a span has no defined result beyond it. The return value is the number
        // of entries applied now, so migrate_to(37) on an empty file gives 37.
        return migration::apply_pending(
            *conn, migration::migration_list().first(static_cast<std::size_t>(version)));
    }

    std::string stored_definition(const std::string& table) {
        return db::query_value<std::string>(
                   *conn, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", table)
            .value_or("<none>");
    }

    bool table_exists(const std::string& table) { return stored_definition(table) != "<none>"; }

    // The highest recorded version, not the number of versions: a gap below it does not show here.
    // COALESCE turns the NULL that MAX gives for an empty table into 0.
    std::int64_t recorded_max_version() {
        return value("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    }

    // The setting belongs to the connection and not to the file, so this tells whether the runner
    // gave the connection back with enforcement on.
    bool foreign_keys_on() { return value("PRAGMA foreign_keys") == 1; }

    // Edits a stored table definition in place, the way an older or foreign tool might have
    // left it; nothing is checked.
    void edit_definition(std::string_view table, std::string_view from, std::string_view to) {
        // Holds views into the caller's text, so the strings have to outlive the call below;
        // string literals and the fields of a test case do.
        const migration::CheckRewrite edit{table, from, to};
        // The marker is a text that no definition holds, because a table that already carries its
        // marker is left as it is and the edit would be skipped. `from` has to occur exactly once
        // in the definition, as the runner refuses the other cases. The span covers the single
        // edit.
        migration::rewrite_table_check(*conn, 0, "'NO_SUCH_MARKER'", {&edit, 1});
    }

    // Counts the places where `needle` starts, moving on by one character after a match, so
    // overlapping matches count too: "aa" occurs twice in "aaa". The needle must not be empty,
    // since an empty one matches at each position.
    std::size_t occurrences(const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
        return n;
    }
};

TEST_F(Migrations, ListRunsFromOneToTheLastWithoutAGap) {
    const auto list = migration::migration_list();
    // An assertion that stops the test, because front() and back() below need a list that is not
    // empty. The number is written out on purpose: adding a migration has to change it here,
    // together with the last name below.
    ASSERT_EQ(list.size(), 52u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].name);
        EXPECT_EQ(list[i].version, static_cast<std::int64_t>(i + 1));
        // The name repeats the version in three digits, so index 0 must start with "001_".
        // Comparing four characters works up to version 999.
        EXPECT_EQ(list[i].name.substr(0, 4), fmt::format("{:03}_", i + 1));
        EXPECT_FALSE(list[i].sql.empty());
    }
    EXPECT_EQ(list.front().name, "001_initial_schema");
    EXPECT_EQ(list.back().name, "052_open_orders_instant_index");
}

TEST_F(Migrations, FreshFileReachesTheLastVersionWithTheSeeds) {
    // Asking a file that no migration has touched gives an empty list and not an error.
    EXPECT_EQ(migration::applied_versions(*conn), std::vector<std::int64_t>{});
    ASSERT_EQ(apply_migrations(*conn), all());

    std::vector<std::int64_t> versions;
    std::vector<std::string> expected_log;
    for (const auto& m : migration::migration_list()) {
        versions.push_back(m.version);
        expected_log.push_back(fmt::format("Applying migration v{}: {}", m.version, m.name));
    }
    EXPECT_EQ(migration::applied_versions(*conn), versions);
    // Compares the whole list, so a migration logged twice, left out or applied out of order fails
    // here.
    EXPECT_EQ(logged("INFO", "MigrationEngine", "apply_migration"), expected_log);
    EXPECT_EQ(text("SELECT name FROM schema_migrations WHERE version = 15"), "015_reserved");
    // The time equals its own datetime() form only when it is stored as "YYYY-MM-DD HH:MM:SS". A
    // NULL or a text with a "T" in the middle is not counted, and the total falls short of the
    // list's size.
    EXPECT_EQ(
        value("SELECT COUNT(*) FROM schema_migrations WHERE applied_at = datetime(applied_at)"),
        static_cast<std::int64_t>(all()));
    EXPECT_TRUE(foreign_keys_on());
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");

    // Seeds: exactly these rows.
    std::vector<std::string> settings;
    auto st = conn->prepare("SELECT key || '=' || value FROM store_settings ORDER BY key");
    while (st.step()) settings.push_back(st.get_text(0));
    // The order is that of the keys, as the query sorts them, and an additional setting would fail
    // the match as much as a missing one.
    EXPECT_THAT(settings, ElementsAre("receipt_footer=", "receipt_header=", "store_address=",
                                      "store_name=TALVIK Café", "store_phone="));
    EXPECT_EQ(text("SELECT group_concat(name || '=' || current_value) FROM sequences"),
              "order_number=1000");
    EXPECT_EQ(
        value(
            "SELECT COUNT(*) FROM expense_categories WHERE id BETWEEN 1 AND 12 AND is_active = 1"),
        12);
    // Together with the count above this leaves no room for other rows: twelve active ones have
    // ids 1 to 12, and twelve is also the total.
    EXPECT_EQ(value("SELECT COUNT(*) FROM expense_categories"), 12);
    EXPECT_EQ(text("SELECT name || '|' || name_normalized FROM expense_categories WHERE id = 3"),
              "صيانة وإصلاحات|صيانة واصلاحات");
    EXPECT_EQ(text("SELECT name || '|' || name_normalized FROM expense_categories WHERE id = 12"),
              "نظافة ومنظفات|نظافه ومنظفات");
    EXPECT_EQ(
        text(
            "SELECT id || ',' || enabled || ',' || reward_after || ',' || category_ids FROM loyalty_settings"),
        "1,0,9,[]");

    // The rewritten lists are in the stored definitions.
    EXPECT_THAT(stored_definition("orders"), HasSubstr("'WALLET', 'ONLINE_PAID', 'BALANCE')"));
    // The closing parenthesis is part of the searched text, so 'BALANCE' has to be the last entry
    // of the list and not merely present.
    EXPECT_THAT(stored_definition("payments"), HasSubstr("'WALLET', 'ONLINE_PAID', 'BALANCE')"));
    // Refunds have their own list, with 'BANK_TRANSFER' where payments have 'ONLINE_PAID'; the
    // schema tests check that a refund as 'ONLINE_PAID' is refused.
    EXPECT_THAT(stored_definition("returns"), HasSubstr("'WALLET', 'BANK_TRANSFER', 'BALANCE')"));
    EXPECT_THAT(stored_definition("raw_materials"),
                HasSubstr("'FINISHED_GOODS', 'MEAT', 'POULTRY', 'SEAFOOD', 'PRODUCE', 'GROCERY', "
                          "'BAKERY', 'BEVERAGES', 'SAUCES')"));

    // A second run applies nothing and logs nothing.
    EXPECT_EQ(apply_migrations(*conn), 0u);
    // The log still holds the lines of the first run, so an unchanged total means that the second
    // run added none.
    EXPECT_EQ(logged("INFO", "MigrationEngine", "apply_migration").size(), all());
    EXPECT_EQ(migration::applied_versions(*conn), versions);
    EXPECT_TRUE(foreign_keys_on());
}

// The orders table keeps few indexes, since each costs every order its write: each read of
// orders that the application makes by status, table, shift or time still finds one, and the
// finished orders' index holds no order still open. The inbox walks the index of the open
// orders alone, already in its order: nothing sorted, no list of statuses looked up.
TEST_F(Migrations, OrderReadsFindAnIndexAndOpenOrdersStayOutOfTheFinishedOnes) {
    ASSERT_EQ(apply_migrations(*conn), all());
    // One open order and two finished ones, so that the count of index entries at the end can tell
    // a partial index from a full one: 2 against 3.
    conn->exec(
        "INSERT INTO orders (order_number, order_status, subtotal_cents, total_cents) VALUES "
        "('A', 'PENDING', 100, 100), ('B', 'COMPLETED', 100, 100), ('C', 'CANCELLED', 100, 100);");
    // The column is wrapped in datetime(), so a plain index on created_at could not serve this
    // range. SQLite uses an index on an expression only when the query writes the same expression.
    const std::string finished_in_period =
        "datetime(o.created_at) >= '2025-01-01' AND datetime(o.created_at) < '2026-01-01'";
    const struct {
        const char* read;
        std::string sql;
        const char* walks = nullptr;  // the partial index it reads whole, in the order asked
    } reads[] = {
        {"the profit report's orders",
         "SELECT o.id, unixepoch(o.created_at), o.order_channel, o.payment_method, o.cashier_id, "
         "o.subtotal_cents, o.discount_cents, o.total_cents FROM orders o WHERE o.order_status = "
         "'COMPLETED' AND " +
             finished_in_period},
        {"the owner details' invoices",
         "SELECT o.id FROM orders o WHERE (o.order_status = 'COMPLETED' OR o.order_status = "
         "'CANCELLED' OR o.order_status = 'REJECTED') AND " +
             finished_in_period},
        {"the inbox",
         "SELECT o.id FROM orders o INDEXED BY idx_orders_open_instant WHERE o.order_status IN "
         "('PENDING', 'ACCEPTED', 'PREPARING', 'READY') ORDER BY julianday(o.created_at), o.id",
         "SCAN o USING INDEX idx_orders_open_instant"},
        {"the inbox counters",
         "SELECT COUNT(1) FROM orders WHERE order_type = 'DINE_IN' AND order_status = 'PENDING'"},
        {"a table's open orders",
         "SELECT order_status FROM orders WHERE table_id = 3 AND order_status IN ('PENDING', "
         "'ACCEPTED', 'PREPARING', 'READY')"},
        {"a shift's orders",
         "SELECT COUNT(*) FROM orders o WHERE o.shift_id = 5 AND o.order_status = 'COMPLETED'"},
        {"the bar queue",
         "SELECT o.id FROM orders o WHERE o.prep_status IN ('NEW', 'READY') AND "
         "julianday(o.created_at) >= julianday('now', '-12 hours')"},
    };
    // Only the plan is read and the queries themselves do not run, so the three rows above have no
    // influence on what they would return. The SQL is a copy of the reads it stands for, and a
    // changed read has to be changed here too.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.read);
        auto plan = conn->prepare("EXPLAIN QUERY PLAN " + r.sql);
        // Column 3 of EXPLAIN QUERY PLAN is the readable detail, such as "SEARCH ... USING INDEX
        // ..." or "SCAN ...".
        std::vector<std::string> steps;
        while (plan.step()) steps.push_back(plan.get_text(3));
        // Without a step the loop below would check nothing and pass.
        ASSERT_FALSE(steps.empty());
        if (r.walks) {
            // The plan must be this one step. A sort would appear as a second step of its own,
            // "USE TEMP B-TREE FOR ORDER BY", and break the equality.
            EXPECT_EQ(steps, std::vector<std::string>{r.walks});
            continue;
        }
        // SEARCH means that the engine goes straight to the matching entries, SCAN that it reads
        // through the whole table or index. A scan of an index is refused here as well.
        for (const auto& step : steps) EXPECT_THAT(step, ::testing::Not(HasSubstr("SCAN")));
    }
    // The statistics count an index's entries: the open order has none.
    conn->exec("ANALYZE;");
    // The first number in `stat` is the count of entries in the index, and the cast to INTEGER
    // reads just the leading digits of the text. Orders B and C are in the index and A, still
    // pending, is not, which gives 2.
    EXPECT_EQ(
        value(
            "SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE idx = 'idx_orders_finished_rows'"),
        2);
}

// Starts from the last version before the payment and category lists are widened, so the rewriting
// of stored definitions works on tables that a shorter run has created.
TEST_F(Migrations, FileAtThirtySevenIsBroughtToTheLastVersion) {
    ASSERT_EQ(migrate_to(37), 37u);
    const auto payments_at_37 = stored_definition("payments");
    // Shows the starting point: the text the rewrite looks for is there once and the new value is
    // not there yet. Otherwise the test could pass without a rewrite.
    EXPECT_EQ(occurrences(payments_at_37, "'WALLET', 'ONLINE_PAID'"), 1u);
    EXPECT_EQ(occurrences(payments_at_37, "'BALANCE'"), 0u);

    // With 52 entries in the list, 15 are left after version 37.
    EXPECT_EQ(apply_migrations(*conn), pending_after(37));
    EXPECT_EQ(recorded_max_version(), migration::migration_list().back().version);
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");

    // The upgraded definitions are the ones a fresh file gets.
    test_support::TempDir other;
    auto fresh = connection::open_connection(other.path() / "fresh.db");
    apply_migrations(*fresh);
    for (const char* table : {"orders", "payments", "returns", "raw_materials"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(
            stored_definition(table),
            db::query_value<std::string>(
                *fresh, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", table));
    }

    // The rows use the new values 'BALANCE' and 'MEAT' on the connection that did the rewrite, so
    // they show that the engine enforces the new lists and not only that the text was stored.
    // Parents come before children, as foreign keys are enforced.
    conn->exec(R"sql(
        INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c', 'C', 'CASHIER', 'h');
        INSERT INTO shifts (id, cashier_id, opening_cash_cents) VALUES (1, 1, 0);
        INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents, payment_method)
            VALUES (1, 'ORD-1001', 1, 1, 500, 500, 'BALANCE');
        INSERT INTO payments (order_id, shift_id, payment_method, amount_cents) VALUES (1, 1, 'BALANCE', 500);
        INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, refund_method, reason)
            VALUES (1, 1, 1, 500, 'BALANCE', 'r');
        INSERT INTO raw_materials (sku, name, category, base_unit, search_token) VALUES ('M1', 'Beef', 'MEAT', 'G', 'beef');
    )sql");
    EXPECT_EQ(text("SELECT payment_method FROM payments"), "BALANCE");
    EXPECT_EQ(text("SELECT category FROM raw_materials"), "MEAT");
}

// One way of spoiling a definition before the run: in `table`, the text `from` becomes `to`, and
// the run must then fail with exactly `message`. `what` names the case in a failure report.
struct RefusedCheck {
    const char* what;
    const char* table;
    const char* from;
    const char* to;
    const char* message;
};

// A rewrite goes ahead only when its search text stands in the definition exactly once, so both a
// doubled list and one differing by a single space are refused. The raw materials case fails in
// version 39, after 38 has already gone through in the same run, and still has to leave version 37
// behind.
TEST_F(Migrations, UnexpectedStoredCheckIsRefusedAndNothingOfTheRunIsKept) {
    const std::vector<RefusedCheck> cases{
        {"payments list twice", "payments", "'WALLET', 'ONLINE_PAID'",
         "'WALLET', 'ONLINE_PAID', 'WALLET', 'ONLINE_PAID'",
         "v38: unexpected CHECK in table payments"},
        {"payments list missing", "payments", "'WALLET', 'ONLINE_PAID'", "'WALLET','ONLINE_PAID'",
         "v38: unexpected CHECK in table payments"},
        {"returns list missing", "returns", "'WALLET', 'BANK_TRANSFER')",
         "'WALLET', 'BANK_TRANSFER' )", "v38: unexpected CHECK in table returns"},
        {"raw materials list missing", "raw_materials", "'FOOD', 'FINISHED_GOODS')",
         "'FOOD',  'FINISHED_GOODS')", "v39: unexpected CHECK in table raw_materials"},
    };
    // One file brought to 37, copied for each case: migrating is most of a case's time.
    ASSERT_EQ(migrate_to(37), 37u);
    conn.reset();  // closed, so the file holds everything and no write-ahead log is left
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir other;
        std::filesystem::copy_file(db_path(), other.path() / "data.db");
        // Replaces the connection, so the helpers below, which use `conn`, now work on the copy
        // and the file at 37 stays as it was for the next case.
        conn = connection::open_connection(other.path() / "data.db");
        ASSERT_EQ(recorded_max_version(), 37);
        edit_definition(c.table, c.from, c.to);
        // None of the cases edits orders, and the run would widen its list too. An unchanged text
        // therefore shows that rewrites of other tables are undone as well.
        const auto orders_before = stored_definition("orders");

        const auto e = thrown([&] { apply_migrations(*conn); });
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.sqlite_code(), SQLITE_ERROR);

        EXPECT_EQ(recorded_max_version(), 37);
        // The maximum alone would not notice a lost row, so the count is checked beside it.
        EXPECT_EQ(value("SELECT COUNT(*) FROM schema_migrations"), 37);
        EXPECT_FALSE(table_exists("customer_balance_ledger"));
        EXPECT_EQ(stored_definition("orders"), orders_before);
        // Enforcement, the schema write switch and the transaction are states of the connection
        // that a failed run could leave behind. A rollback does not by itself bring back the first
        // two, so the runner has to restore them on its error path too.
        EXPECT_TRUE(foreign_keys_on());
        EXPECT_EQ(value("PRAGMA writable_schema"), 0);
        EXPECT_FALSE(conn->in_transaction());
        // The engine enforces the old lists again, not the rolled-back edits.
        const auto refused = thrown([&] {
            conn->exec(
                "INSERT INTO raw_materials (sku, name, category, base_unit, search_token) "
                "VALUES ('M', 'Beef', 'MEAT', 'G', 'beef')");
        });
        // 'MEAT' belongs to the widened list, so being refused by the CHECK shows that the old
        // list is in force. The extended code separates this from a refusal for another reason,
        // such as a missing column value.
        EXPECT_EQ(refused.sqlite_extended_code(), SQLITE_CONSTRAINT_CHECK);
        // Closed before `other` goes out of scope, so that no open handle points into that folder.
        // After the last case `conn` is empty.
        conn.reset();
    }
}

TEST_F(Migrations, TableAlreadyCarryingTheMarkerIsLeftAsItIs) {
    ASSERT_EQ(migrate_to(37), 37u);
    // Puts 'BALANCE' into orders by hand, where version 38 would have put it, so this table
    // already has the marker while payments and returns do not.
    edit_definition("orders", "'WALLET', 'ONLINE_PAID'", "'WALLET', 'ONLINE_PAID', 'BALANCE'");
    const auto orders_before = stored_definition("orders");

    EXPECT_EQ(apply_migrations(*conn), pending_after(37));
    EXPECT_EQ(stored_definition("orders"), orders_before);
    // Exactly once in each table: a second rewrite of orders would make it two, and skipping the
    // other tables along with orders would make it none.
    EXPECT_EQ(occurrences(stored_definition("orders"), "'BALANCE'"), 1u);
    EXPECT_EQ(occurrences(stored_definition("payments"), "'BALANCE'"), 1u);
    EXPECT_EQ(occurrences(stored_definition("returns"), "'BALANCE'"), 1u);
}

TEST_F(Migrations, ForeignKeyViolationRollsThePendingRunBack) {
    ASSERT_EQ(migrate_to(37), 37u);
    // User 42 does not exist, and the row gets in only because enforcement is off for a moment.
    // SQLite ignores this setting inside a transaction, so the batch has to run outside one.
    conn->exec(R"sql(
        PRAGMA foreign_keys = OFF;
        INSERT INTO user_sessions (token, user_id, expires_at) VALUES ('t', 42, '2030-01-01T00:00:00+00:00');
        PRAGMA foreign_keys = ON;
    )sql");

    // The migrations themselves succeed here; it is the check of the whole file after them that
    // finds the orphan and fails the run.
    const auto e = thrown([&] { apply_migrations(*conn); });
    EXPECT_EQ(e.message(), "Foreign key check failed after applying migrations");
    EXPECT_EQ(e.sqlite_code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(e.sqlite_extended_code(), SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_THAT(logged("ERROR", "MigrationEngine", "apply_migrations"),
                ElementsAre("Foreign key integrity check failed after migrations"));

    // Nothing of the run stays, so the next start tries again instead of failing for good.
    EXPECT_EQ(recorded_max_version(), 37);
    EXPECT_FALSE(table_exists("customer_balance_ledger"));
    EXPECT_TRUE(foreign_keys_on());

    // Removing the orphan is enough for the same file to take the 15 pending migrations, which
    // shows that the failed run left nothing in their way.
    conn->exec("DELETE FROM user_sessions");
    EXPECT_EQ(apply_migrations(*conn), pending_after(37));
}

TEST_F(Migrations, ViolationWithNothingPendingIsAWarningAndTheStartGoesOn) {
    ASSERT_EQ(apply_migrations(*conn), all());
    // Dangling references added case by case: the check counts every one of them, over all the
    // tables, and names the table the engine's check of the whole file reports first.
    const struct {
        const char* what;
        const char* rows;
        std::size_t violations;
    } cases[] = {
        {"one table",
         "INSERT INTO user_sessions (token, user_id, expires_at) "
         "VALUES ('t', 42, '2030-01-01T00:00:00+00:00');",
         1},
        {"three tables",
         "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json) "
         "VALUES (99, 'A', 'e', '1', '{}'), (98, 'A', 'e', '2', '{}');"
         "INSERT INTO payments (order_id, payment_method, amount_cents) VALUES (999, 'CASH', 1);",
         4},
    };
    // The rows stay from one pass to the next, so the counts add up: one session in the first
    // pass, then two audit rows and one payment on top of it make 4.
    for (const auto& c : cases) {
        conn->exec(fmt::format("PRAGMA foreign_keys = OFF; {} PRAGMA foreign_keys = ON;", c.rows));
        // Asked from the engine and not written out, because the order in which it visits the
        // tables is its own.
        const auto first = text("SELECT \"table\" FROM pragma_foreign_key_check");
        // Needed in each pass, as the match below expects this pass's warning alone and the first
        // pass has already logged one.
        mark_log();

        ::testing::internal::CaptureStderr();
        // Kept in a variable so that the capture of stderr ends before the first check, whose own
        // output should not land in it.
        const auto applied = apply_migrations(*conn);
        const auto err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(applied, 0u) << c.what;
        const std::string warning = fmt::format(
            "Foreign key integrity check found {} violation(s), the first in table {}; "
            "no migration was pending, start-up continues",
            c.violations, first);
        // The whole of stderr is compared, so the warning has to be printed once and with nothing
        // else beside it.
        EXPECT_EQ(err, "Warning: " + warning + "\n") << c.what;
        EXPECT_THAT(logged("WARN", "MigrationEngine", "apply_migrations"), ElementsAre(warning))
            << c.what;
        EXPECT_TRUE(logged("ERROR", "MigrationEngine", "apply_migrations").empty()) << c.what;
        EXPECT_TRUE(foreign_keys_on()) << c.what;
    }
}

TEST_F(Migrations, FailingBatchRollsBackEveryEntryOfTheRun) {
    // The second entry starts with a statement that works and then fails. So the test covers both
    // a half-done entry and a finished one before it, and neither table may remain.
    const std::vector<migration::Migration> list{
        {1, "001_first", "CREATE TABLE first_table (x INTEGER);"},
        {2, "002_broken",
         "CREATE TABLE second_table (x INTEGER); INSERT INTO no_such_table VALUES (1);"},
    };
    const auto e = thrown([&] { migration::apply_pending(*conn, list); });
    // The words are SQLite's own, passed on without a change.
    EXPECT_EQ(e.message(), "no such table: no_such_table");
    EXPECT_FALSE(table_exists("first_table"));
    EXPECT_FALSE(table_exists("second_table"));
    EXPECT_EQ(migration::applied_versions(*conn), std::vector<std::int64_t>{});
    EXPECT_TRUE(foreign_keys_on());
    EXPECT_FALSE(conn->in_transaction());
}

TEST_F(Migrations, MissingVersionIsFilledAndUnknownLaterVersionsStay) {
    ASSERT_EQ(apply_migrations(*conn), all());
    // A version one past this build's last, as a later release would have left it.
    const auto later = static_cast<std::int64_t>(all()) + 1;
    // Only the record of version 15 goes, while the schema stays complete, so this entry has to be
    // able to run on a finished schema.
    conn->exec("DELETE FROM schema_migrations WHERE version = 15");
    db::run(*conn, "INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)", later,
            fmt::format("{:03}_from_a_later_release", later));
    // The recorded maximum is now 53, above the whole list, and version 15 is still applied. The
    // runner therefore looks for each missing version and does not just continue after the
    // highest.
    EXPECT_EQ(apply_migrations(*conn), 1u);
    // Once from the first full run and once from filling the gap.
    EXPECT_THAT(logged("INFO", "MigrationEngine", "apply_migration"),
                ::testing::Contains("Applying migration v15: 015_reserved").Times(2));
    const auto versions = migration::applied_versions(*conn);
    // The 52 versions of the list and the later one, which the runner neither removes nor objects
    // to.
    ASSERT_EQ(versions.size(), all() + 1);
    EXPECT_EQ(versions.back(), later);
}

// Repairs that only matter to files written before the unique indexes and counters existed.
TEST_F(Migrations, OlderFileDataIsRepairedOnTheWayUp) {
    ASSERT_EQ(migrate_to(10), 10u);
    // At version 10 a cashier can still have several open shifts: cashier 1 has three and cashier
    // 2 has one. The order numbers try the limits of the counter repair: seven digits, eight
    // digits, a trailing letter, a prefix in lower case, and a plain small number.
    conn->exec(R"sql(
        INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c', 'C', 'CASHIER', 'h'), (2, 'd', 'D', 'CASHIER', 'h');
        INSERT INTO shifts (id, cashier_id, opening_cash_cents, status) VALUES
            (1, 1, 0, 'OPEN'), (2, 1, 0, 'OPEN'), (3, 1, 0, 'OPEN'), (4, 2, 0, 'OPEN');
        INSERT INTO orders (id, order_number, shift_id, cashier_id, subtotal_cents, total_cents) VALUES
            (1, 'ORD-1234567', 3, 1, 1, 1), (2, 'ORD-99999999', 3, 1, 1, 1), (3, 'ORD-5000x', 4, 2, 1, 1),
            (4, 'ord-7000000', 4, 2, 1, 1), (5, 'ORD-1500', 3, 1, 1, 1);
    )sql");
    // This run must close the duplicate shifts before it creates the unique index on open ones,
    // which could not be built over them.
    ASSERT_EQ(apply_migrations(*conn), pending_after(10));

    // One open shift per cashier, the newest; each closed one audited once although two
    // migrations look for them.
    EXPECT_EQ(
        text(
            "SELECT group_concat(id) FROM (SELECT id FROM shifts WHERE status = 'OPEN' ORDER BY id)"),
        "3,4");
    // Shifts 1 and 2 are the closed ones, and the entry names the shift's cashier as its user.
    // Shift 4 is the only one of cashier 2 and has no entry.
    EXPECT_EQ(
        text(
            "SELECT group_concat(entity_id || ':' || user_id || ':' || details_json, ' ') FROM "
            "(SELECT * FROM audit_logs WHERE action = 'SHIFT_AUTO_CLOSED_BY_MIGRATION' ORDER BY id)"),
        R"(1:1:{"reason":"Duplicate OPEN shift auto-closed by migration"} )"
        R"(2:1:{"reason":"Duplicate OPEN shift auto-closed by migration"})");
    // Only "ORD-" with one to seven digits counts as a short number.
    EXPECT_EQ(value("SELECT current_value FROM sequences WHERE name = 'order_number'"), 1234567);
    // Running numbers within each shift by id; old orders are off the bar screen.
    EXPECT_EQ(
        text("SELECT group_concat(id || ':' || shift_seq) FROM (SELECT * FROM orders ORDER BY id)"),
        "1:1,2:2,3:1,4:2,5:3");
    EXPECT_EQ(value("SELECT COUNT(*) FROM orders WHERE prep_status = 'SERVED'"), 5);
    EXPECT_EQ(text("PRAGMA foreign_key_check"), "<none>");
}

TEST_F(Migrations, DrawerRunningTotalsStartFromTheStoredMovements) {
    ASSERT_EQ(migrate_to(50), 50u);
    // The two expenses of shift 2 are 2^62 each, and their sum, 2^63, is one more than a signed
    // 64-bit integer holds. The 1e19 of shift 3 does not fit either, and SQLite stores it as a
    // real even in an integer column.
    conn->exec(R"sql(
        INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'c', 'C', 'CASHIER', 'h');
        INSERT INTO shifts (id, cashier_id, opening_cash_cents, status) VALUES
            (1, 1, 0, 'CLOSED'), (2, 1, 0, 'CLOSED'), (3, 1, 0, 'OPEN');
        INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, authorized_by) VALUES
            (1, 'PAY_IN', 100, 'a', 1), (1, 'PAY_IN', 200, 'b', 1), (1, 'CASH_DROP', 50, 'c', 1),
            (2, 'PAY_OUT_EXPENSE', 4611686018427387904, 'd', 1), (2, 'PAY_OUT_EXPENSE', 4611686018427387904, 'e', 1),
            (2, 'CASH_RETURN', 7, 'f', 1), (3, 'PAY_IN', 1e19, 'g', 1);
    )sql");
    ASSERT_EQ(apply_migrations(*conn), pending_after(50));
    // Runs the query anew on each call, so the same lambda shows the totals before and after the
    // writes. A NULL total appears as "unknown".
    const auto totals = [&] {
        return text(
            "SELECT group_concat(shift_id || ':' || movement_type || ':' || "
            "COALESCE(total_cents, 'unknown'), ' ') FROM "
            "(SELECT * FROM drawer_movement_totals ORDER BY shift_id, movement_type)");
    };
    // A kind whose sum leaves 64 bits, or that holds a stored real, is left to its rows.
    EXPECT_EQ(totals(),
              "1:CASH_DROP:50 1:PAY_IN:300 2:CASH_RETURN:7 2:PAY_OUT_EXPENSE:unknown "
              "3:PAY_IN:unknown");
    // From here on every write moves them.
    conn->exec(
        "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, "
        "authorized_by) VALUES (1, 'PAY_IN', 5, 'h', 1), (3, 'CASH_DROP', 9, 'i', 1);"
        "DELETE FROM cash_drawer_movements WHERE reason = 'c';");
    // 300 and 5 make 305. Deleting the only drop of shift 1 takes its total from 50 to 0 and keeps
    // the row, while the first drop of shift 3 creates one. The unknown totals stay unknown.
    EXPECT_EQ(totals(),
              "1:CASH_DROP:0 1:PAY_IN:305 2:CASH_RETURN:7 2:PAY_OUT_EXPENSE:unknown "
              "3:CASH_DROP:9 3:PAY_IN:unknown");
}

}  // namespace
