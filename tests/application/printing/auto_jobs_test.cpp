// The jobs a recorded order queues by itself: which printers get a receipt or a ticket by
// role and flags, with which key, and that a repeat queues nothing twice.

#include "application/printing/auto_jobs.hpp"

#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

// Checks the print jobs that enqueue_auto_receipt and enqueue_auto_tickets add to print_jobs for a
// recorded order. A test first inserts printers with a role and flags, then seeds an order, calls
// the two functions and reads the queue back as text in id order. The key joins the kind of job,
// the order id and the printer id, which is how a repeated call is kept from queuing the same job
// twice.
class AutoJobs : public test_support::MigratedFile {
protected:
    // The defaults describe a printer that qualifies for its role's jobs, so a test names only the
    // flag it switches off.
    std::int64_t printer(const std::string& name, const std::string& role, int enabled = 1,
                         int on_sale = 1, int on_accept = 1, int width = 80) {
        db::run(*conn,
                "INSERT INTO printers (name, role, endpoint, is_enabled, auto_print_on_sale, "
                "auto_print_on_accept, paper_width_mm) VALUES (?1, ?2, 'Q', ?3, ?4, ?5, ?6)",
                name, role, enabled, on_sale, on_accept, width);
        return conn->last_insert_rowid();
    }
    std::int64_t order() {
        const auto cat = test_support::seed_category(*conn);
        const auto product = test_support::seed_product(*conn, cat, {});
        return test_support::seed_order(*conn, "ORD-1", {{product, 2, {}}});
    }
    std::string jobs() {
        // Sorting by id shows the jobs in the order they were queued, so the expected string also
        // fixes that order.
        return text(
            "SELECT group_concat(job_type || ':' || printer_id || ':' || idempotency_key || ':' || "
            "status, ' ') FROM (SELECT * FROM print_jobs ORDER BY id)");
    }
};

TEST_F(AutoJobs, EachPrinterGetsItsJobByRoleAndFlagsOnce) {
    const auto receipt80 = printer("R80", "RECEIPT");
    const auto receipt58 = printer("R58", "RECEIPT", 1, 1, 1, 58);
    // These two receipt printers must get nothing: one is disabled, the other has
    // auto_print_on_sale off.
    printer("Off", "RECEIPT", 0);
    printer("NoSale", "RECEIPT", 1, 0);
    const auto kitchen = printer("K", "KITCHEN");
    const auto bar = printer("B", "BAR");
    // Tickets depend on auto_print_on_accept, so this printer is left out although its sale flag
    // is on.
    printer("KNoAccept", "KITCHEN", 1, 1, 0);
    printer("BOff", "BAR", 0);
    const auto id = order();
    const std::string o = std::to_string(id);

    // The second round builds the same keys again and must leave the four jobs as they are.
    for (int round = 0; round < 2; ++round) {
        printing::enqueue_auto_receipt(*conn, id);
        printing::enqueue_auto_tickets(*conn, id);
    }
    // Argument {4} is the order id and {0} to {3} are printer ids: order 7 on printer 2 would give
    // auto_receipt_7_2. Receipts come first because they are queued first.
    EXPECT_EQ(jobs(), fmt::format("RECEIPT:{0}:auto_receipt_{4}_{0}:QUEUED "
                                  "RECEIPT:{1}:auto_receipt_{4}_{1}:QUEUED "
                                  "KITCHEN_TICKET:{2}:auto_KITCHEN_TICKET_{4}_{2}:QUEUED "
                                  "BAR_TICKET:{3}:auto_BAR_TICKET_{4}_{3}:QUEUED",
                                  receipt80, receipt58, kitchen, bar, o));
    // Each job holds its finished bytes: initialise first, cut last.
    EXPECT_EQ(count("SELECT COUNT(*) FROM print_jobs WHERE hex(substr(raw_payload, 1, 2)) = '1B40' "
                    "AND hex(substr(raw_payload, -4)) = '1D564200'"),
              4);
}

TEST_F(AutoJobs, ACancelledJobIsNotQueuedAgainAndAMissingOrderQueuesNothing) {
    printer("R", "RECEIPT");
    const auto id = order();
    printing::enqueue_auto_receipt(*conn, id);
    // Cancelling keeps the row and its key, so the next call finds the key taken and the count
    // stays at 1.
    db::run(*conn, "UPDATE print_jobs SET status = 'CANCELLED'");
    printing::enqueue_auto_receipt(*conn, id);
    EXPECT_EQ(count("print_jobs"), 1);

    printing::enqueue_auto_receipt(*conn, 999);
    printing::enqueue_auto_tickets(*conn, 999);
    EXPECT_EQ(count("print_jobs"), 1);
}

TEST_F(AutoJobs, NoPrinterMeansNothingReadAndNoError) {
    // order() runs inside the lambda, so the order exists by the time the receipt is asked for; no
    // printer was inserted in this test.
    EXPECT_EQ(test_support::error_text([&] { printing::enqueue_auto_receipt(*conn, order()); }),
              "no error");
    EXPECT_EQ(count("print_jobs"), 0);
}

}  // namespace
