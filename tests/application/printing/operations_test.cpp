/*
 * Runs manual reprints of an order against a migrated database and checks who may ask for one,
 * which printer gets it and which rows are left behind. The fixture supplies an owner, a cashier
 * and one order, and each test adds its own printers before walking a table of requests through
 * manual_reprint_order. Refusals are compared by exact message and unchanged row counts, accepted
 * requests by the returned job and its audit row. The order in which printers are added matters,
 * because the first enabled one of a role is picked.
 */
#include "application/printing/operations.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/auth/session_user.hpp"
#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using printing::CreateManualPrintJobDto;

// Without a printer id the printer is chosen by the role that suits the job type, and without a
// reason the audit row gets a default text. An empty reason is not the same as none.
CreateManualPrintJobDto reprint(std::int64_t order_id, const std::string& job_type,
                                std::optional<std::int64_t> printer_id = std::nullopt,
                                std::optional<std::string> reason = std::nullopt) {
    CreateManualPrintJobDto d;
    d.order_id = order_id;
    d.printer_id = printer_id;
    d.job_type = job_type;
    d.reason = std::move(reason);
    return d;
}
using test_support::error_text;

using test_support::kScreenDenied;

// The members are initialised in the order they are declared, after the base class has opened the
// database, so users and order exist before a test body starts.
class ManualReprint : public test_support::MigratedFile {
protected:
    auth::SessionUser owner = caller(add_user("owner", "OWNER"));
    auth::SessionUser cashier = caller(add_user("cashier", "CASHIER"));
    std::int64_t order = test_support::seed_order(
        *conn, "ORD-1001",
        {{test_support::seed_product(*conn, test_support::seed_category(*conn), {}), 2, {}}});

    // Inserts the row directly, so these tests do not rest on the checks of printer creation.
    // Returns the new id; columns not named here take the table's defaults.
    std::int64_t printer(const std::string& name, const std::string& role, bool enabled = true) {
        db::run(*conn,
                "INSERT INTO printers (name, role, endpoint, is_enabled) VALUES (?1, ?2, 'Q', ?3)",
                name, role, enabled ? 1 : 0);
        return conn->last_insert_rowid();
    }

    // Every row a reprint writes.
    std::string written() {
        // One text for both counts, so a job written without its audit row shows up too, as in
        // "jobs 1, audits 0".
        return fmt::format("jobs {}, audits {}", count("print_jobs"), count("print_audit_logs"));
    }
};

TEST_F(ManualReprint, RefusesWithoutWritingAnything) {
    // Present but disabled, so the receipt case proves that a disabled printer is passed over and
    // not merely that none exists.
    printer("Off", "RECEIPT", false);
    const auto off_kitchen = printer("Kitchen off", "KITCHEN", false);
    struct Case {
        const char* what;
        const auth::SessionUser* user;
        CreateManualPrintJobDto input;
        std::string text;
    };
    // Building this table already inserts the enabled kitchen printer used by the last case, so it
    // exists while every case runs. The case that names the disabled kitchen printer must still be
    // refused and not moved to the enabled one. The last case passes the other checks and is
    // stopped by the table's own constraint.
    const std::vector<Case> cases = {
        {"a cashier's kitchen ticket needs the printers screen", &cashier,
         reprint(order, "KITCHEN_TICKET"), kScreenDenied},
        {"and so does a bar ticket in any case", &cashier, reprint(order, "bar_ticket"),
         kScreenDenied},
        {"an unknown order", &owner, reprint(order + 100, "RECEIPT"),
         fmt::format("Order with ID {} was not found", order + 100)},
        {"no enabled printer of the role: the disabled one is not picked", &owner,
         reprint(order, "RECEIPT"), "No enabled printer configured for role 'RECEIPT'"},
        {"no bar printer at all", &owner, reprint(order, "BAR_TICKET"),
         "No enabled printer configured for role 'BAR'"},
        {"a disabled printer given by id", &owner, reprint(order, "KITCHEN_TICKET", off_kitchen),
         "Printer 'Kitchen off' is disabled"},
        {"an unknown printer id", &owner, reprint(order, "RECEIPT", 404),
         "Printer with ID 404 was not found"},
        {"a job type outside the queue's", &owner,
         reprint(order, "INVOICE", printer("Kitchen on", "KITCHEN")),
         "Database error: CHECK constraint failed: job_type IN ('RECEIPT', 'KITCHEN_TICKET', "
         "'BAR_TICKET', 'TEST_PRINT')"},
    };
    // Taken after the table is built and compared after each case, so a refusal that had already
    // written a row is caught at the case that caused it.
    const auto before = written();
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { printing::manual_reprint_order(*conn, *c.user, c.input); }),
                  c.text)
            << c.what;
        EXPECT_EQ(written(), before) << c.what;
    }
}

TEST_F(ManualReprint, QueuesAFreshJobOnThePrinterItPicksAndAuditsIt) {
    printer("Old counter", "RECEIPT", false);
    // The expected pick for receipts: the older printer before it is disabled and the one after it
    // comes later.
    const auto counter = printer("Counter", "RECEIPT");
    printer("Second counter", "RECEIPT");
    const auto kitchen = printer("Kitchen", "KITCHEN");
    const auto bar = printer("Bar", "BAR");
    struct Case {
        const char* what;
        const auth::SessionUser* user;
        CreateManualPrintJobDto input;
        std::int64_t printer_id;
        std::string job_type;
        std::string reason;
    };
    // Job types are accepted in any letter case and stored in capitals, so "receipt" comes back as
    // RECEIPT.
    const std::vector<Case> cases = {
        {"a cashier reprints a receipt without the printers screen, on the first enabled one",
         &cashier, reprint(order, "receipt"), counter, "RECEIPT", "Manual Reprint Requested"},
        {"a kitchen ticket goes to the kitchen", &owner,
         reprint(order, "Kitchen_Ticket", std::nullopt, "spilled"), kitchen, "KITCHEN_TICKET",
         "spilled"},
        {"a printer given by id is used whatever its role; an empty reason is kept", &owner,
         reprint(order, "RECEIPT", bar, ""), bar, "RECEIPT", ""},
        {"the same order again is another job", &cashier, reprint(order, "RECEIPT"), counter,
         "RECEIPT", "Manual Reprint Requested"},
    };
    // The cases share one database and add up. The last repeats the first and must get a job of
    // its own.
    for (const auto& c : cases) {
        const auto job = printing::manual_reprint_order(*conn, *c.user, c.input);
        EXPECT_EQ(job.printer_id, c.printer_id) << c.what;
        EXPECT_EQ(job.order_id, order) << c.what;
        EXPECT_EQ(job.order_number, "ORD-1001") << c.what;
        EXPECT_EQ(job.job_type, c.job_type) << c.what;
        EXPECT_EQ(job.status, "QUEUED") << c.what;
        EXPECT_EQ(job.attempt_count, 0u) << c.what;
        EXPECT_EQ(job.max_attempts, 3u) << c.what;
        EXPECT_EQ(job.idempotency_key, std::nullopt) << c.what;
        // Read back from the table, to show that the bytes to print are stored with the job when
        // it is queued.
        EXPECT_GT(
            value(fmt::format("SELECT length(raw_payload) FROM print_jobs WHERE id = {}", job.id)),
            0)
            << c.what;
        // Joins the audit columns into one text. The comparison of times gives 1 when the audit
        // row carries the job's own creation time, hence the 1 at the end. In SQLite joining with
        // a null gives null, so an unset column cannot match.
        EXPECT_EQ(text(fmt::format("SELECT order_id || '|' || printer_id || '|' || user_id || '|' "
                                   "|| action || '|' || reason || '|' || (created_at = '{}') "
                                   "FROM print_audit_logs WHERE print_job_id = {}",
                                   job.created_at, job.id)),
                  fmt::format("{}|{}|{}|MANUAL_REPRINT|{}|1", order, c.printer_id, c.user->user_id,
                              c.reason))
            << c.what;
    }
    EXPECT_EQ(count("print_jobs"), 4);
    EXPECT_EQ(count("print_audit_logs"), 4);
}

}  // namespace
