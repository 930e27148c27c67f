/*
 * Tests the clean-up run at start-up: old print data, sessions, sent outbox rows and audit entries
 * are removed, and the file is rebuilt when enough of it is free. Rows are placed on both sides of
 * every age limit, and the returned counts are compared with what is really left in the tables.
 * The rebuild rule is tested on plain numbers first and then on a real file, where the caller's
 * flag can forbid it.
 */
#include "infrastructure/persistence/maintenance.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

class Maintenance : public test_support::MigratedFile {
protected:
    // The session rows inserted below belong to user 1, so that user has to exist first.
    Maintenance() {
        conn->exec(
            "INSERT INTO users (id, username, full_name, role, pin_hash) VALUES (1, 'o', 'O', 'OWNER', 'h')");
    }
};

// Rebuilding is allowed here, so vacuumed staying false shows that permission alone is not enough;
// the free space decides.
TEST_F(Maintenance, FreshFileHasNothingToDo) {
    const auto r = persistence::run_startup_maintenance(*conn, true);
    EXPECT_EQ(r.print_payloads_cleared, 0u);
    EXPECT_EQ(r.sessions_deleted, 0u);
    EXPECT_EQ(r.outbox_rows_deleted, 0u);
    EXPECT_EQ(r.print_audit_rows_deleted, 0u);
    EXPECT_FALSE(r.vacuumed);
    EXPECT_GT(r.bytes_before, 0);
    EXPECT_EQ(r.bytes_before, r.bytes_after);
}

struct Row {
    const char* what;
    const char* insert;  // one row with id 1 … n in its table, in the order of this list
    bool gone;           // afterwards: no bytes left (print jobs) or the row deleted (others)
};

TEST_F(Maintenance, RowsAroundEveryAgeLimit) {
    // Each of these strings breaks off inside its VALUES list. The insert text of a row supplies
    // the remaining values and the closing bracket.
    const std::string job =
        "INSERT INTO print_jobs (job_type, status, raw_payload, created_at) VALUES ('RECEIPT', ";
    const std::string session =
        "INSERT INTO user_sessions (token, user_id, expires_at, is_revoked) VALUES (";
    const std::string outbox =
        "INSERT INTO cloud_sync_outbox (entity_type, entity_id, action, payload_json, status, created_at) "
        "VALUES ('order', '1', 'created', '{}', ";
    const std::string audit =
        "INSERT INTO print_audit_logs (action, created_at) VALUES ('REPRINT', ";
    // Four rows end without bytes but only three are counted as cleared, because the last one was
    // empty beforehand. Finished jobs lose their bytes at once, failed ones between 6 and 8 days,
    // and queued or printing ones keep them at any age.
    const std::vector<Row> jobs{
        {"failed 8 days ago", "'FAILED', X'1B40', datetime('now', '-8 days'))", true},
        {"failed 6 days ago", "'FAILED', X'1B40', datetime('now', '-6 days'))", false},
        {"completed today", "'COMPLETED', X'1B40', datetime('now'))", true},
        {"cancelled today", "'CANCELLED', X'1B40', datetime('now'))", true},
        {"queued a year ago", "'QUEUED', X'1B40', datetime('now', '-400 days'))", false},
        {"printing a year ago", "'PRINTING', X'1B40', datetime('now', '-400 days'))", false},
        {"completed, bytes already gone (not counted)",
         "'COMPLETED', X'', datetime('now', '-400 days'))", true},
    };
    // Expiry times use a T and an offset, some with fractions, unlike the output of datetime().
    // Compared as plain text on the same date, T sorts after a blank, so the first row would
    // wrongly look newer than the 30-day limit. Being revoked does not shorten the period.
    const std::vector<Row> sessions{
        {"expired 30 days and a minute ago",
         "'a', 1, strftime('%Y-%m-%dT%H:%M:%S', 'now', '-30 days', '-1 minute') || '.250+00:00', 0)",
         true},
        {"expired 29 days 23 hours ago",
         "'b', 1, strftime('%Y-%m-%dT%H:%M:%S', 'now', '-29 days', '-23 hours') || '+00:00', 0)",
         false},
        {"revoked, expired 29 days 23 hours ago",
         "'c', 1, strftime('%Y-%m-%dT%H:%M:%S', 'now', '-29 days', '-23 hours') || '.5+00:00', 1)",
         false},
        {"still valid", "'d', 1, strftime('%Y-%m-%dT%H:%M:%S', 'now', '+1 day') || '+00:00', 0)",
         false},
    };
    // Only SENT rows age out. Pending and failed ones still have to reach the cloud and are kept
    // even after 400 days.
    const std::vector<Row> outbox_rows{
        {"sent 31 days ago", "'SENT', datetime('now', '-31 days'))", true},
        {"sent 29 days ago", "'SENT', datetime('now', '-29 days'))", false},
        {"pending for a year", "'PENDING', datetime('now', '-400 days'))", false},
        {"failed for a year", "'FAILED', datetime('now', '-400 days'))", false},
    };
    const std::vector<Row> audit_rows{
        {"91 days old", "datetime('now', '-91 days'))", true},
        {"89 days old", "datetime('now', '-89 days'))", false},
    };
    // The tables start empty and rows go in by list order, so entry i gets id i + 1, which check()
    // relies on. Reordering a list is fine, inserting out of order is not.
    for (const auto& r : jobs) conn->exec(job + r.insert);
    for (const auto& r : sessions) conn->exec(session + r.insert);
    for (const auto& r : outbox_rows) conn->exec(outbox + r.insert);
    for (const auto& r : audit_rows) conn->exec(audit + r.insert);

    const auto report = persistence::run_startup_maintenance(*conn, true);
    EXPECT_EQ(report.print_payloads_cleared, 3u);
    EXPECT_EQ(report.sessions_deleted, 1u);
    EXPECT_EQ(report.outbox_rows_deleted, 1u);
    EXPECT_EQ(report.print_audit_rows_deleted, 1u);
    EXPECT_FALSE(report.vacuumed);

    // The query passed in must yield 1 when the row counts as gone and 0 otherwise. Its text is
    // known only at run time, which is why fmt::runtime is needed.
    auto check = [&](const std::vector<Row>& rows, const std::string& gone_sql) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(value(fmt::format(fmt::runtime(gone_sql), i + 1)), rows[i].gone ? 1 : 0)
                << rows[i].what;
        }
    };
    check(jobs, "SELECT length(raw_payload) = 0 FROM print_jobs WHERE id = {}");
    check(sessions, "SELECT NOT EXISTS (SELECT 1 FROM user_sessions WHERE rowid = {})");
    check(outbox_rows, "SELECT NOT EXISTS (SELECT 1 FROM cloud_sync_outbox WHERE id = {})");
    check(audit_rows, "SELECT NOT EXISTS (SELECT 1 FROM print_audit_logs WHERE id = {})");
    EXPECT_EQ(value("SELECT COUNT(*) FROM print_jobs"), 7);  // the job rows stay
}

// Both limits must be met, and reaching them exactly is enough: 16 of 80 MiB is due. With 5 bytes
// more in total, a fifth is 16 MiB plus 1 byte, so the same free space falls short. An empty file
// is never due.
TEST(VacuumRule, AtLeastSixteenMebibytesAndAFifthFree) {
    struct Case {
        std::int64_t free_bytes, total_bytes;
        bool due;
    };
    const std::vector<Case> cases{
        {20 * MiB, 90 * MiB, true},    // about 22 %
        {15 * MiB, 20 * MiB, false},   // below 16 MiB
        {17 * MiB, 100 * MiB, false},  // 17 %
        {16 * MiB, 80 * MiB, true},    // exactly both limits
        {16 * MiB - 1, 16 * MiB, false},
        {16 * MiB, 80 * MiB + 5, false},  // a hair below a fifth
        {0, 0, false},
    };
    for (const auto& c : cases) {
        // The function's argument takes the total first and the free bytes second, the reverse of
        // the order in Case.
        EXPECT_EQ(persistence::vacuum_is_due({c.total_bytes, c.free_bytes}), c.due)
            << c.free_bytes << " free of " << c.total_bytes;
    }
}

TEST_F(Maintenance, FileWithMuchFreeSpaceIsRebuiltWhenAllowed) {
    conn->exec("CREATE TABLE filler (b BLOB)");
    // Dropping the table puts its pages on SQLite's free list without shrinking the file, leaving
    // at least 24 MiB free in a file that holds little else. That is well past both limits.
    for (int i = 0; i < 24; ++i) conn->exec("INSERT INTO filler VALUES (zeroblob(1048576))");
    conn->exec("DROP TABLE filler");
    const auto size = persistence::database_size(*conn);
    ASSERT_GE(size.free_bytes, 24 * MiB);

    // The forbidden run has to come first: it must leave the file as it was, so that the allowed
    // run still finds the free space.
    const auto kept = persistence::run_startup_maintenance(*conn, false);
    EXPECT_FALSE(kept.vacuumed);
    EXPECT_EQ(kept.bytes_before, size.total_bytes);
    EXPECT_EQ(kept.bytes_after, size.total_bytes);

    const auto rebuilt = persistence::run_startup_maintenance(*conn, true);
    EXPECT_TRUE(rebuilt.vacuumed);
    EXPECT_EQ(rebuilt.bytes_before, size.total_bytes);
    // The file must shrink by more than the 24 MiB of blob content, and the checks below confirm
    // that no free page remains and the rebuilt file is intact.
    EXPECT_LT(rebuilt.bytes_after, size.total_bytes - 24 * MiB);
    EXPECT_EQ(persistence::database_size(*conn).free_bytes, 0);
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
}

}  // namespace
