// The print queue on a migrated file: claim order and guards, the finish of each outcome with
// its back-off, the stale sweep, the probe and the start-up recovery.

#include "application/printing/queue.hpp"

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/printing.hpp"

namespace {

using test_support::add_printer;
using test_support::queue_job;

// Three bytes, so a payload that was kept reads back with size 3 and one that was cleared with
// size 0.
const std::vector<std::uint8_t> kBytes{0x1B, 0x40, 0x0A};

// The helpers read and change rows with plain SQL, so most checks on a row do not depend on the
// queue functions under test. Each test gets its own fixture object, and so its own printer row.
class PrintQueue : public test_support::MigratedFile {
protected:
    // Runs as a member initialiser, after the base class has been constructed, because it needs
    // the base's connection.
    std::int64_t printer = add_printer(*conn, "Counter", "EPSON_TM_T20");

    // Claims the next job and records a failure if there is none. A function that returns a value
    // cannot use ASSERT, so the test goes on with an empty job; std::get on another alternative
    // would throw instead.
    worker::ClaimedJob claim() {
        auto result = worker::claim_next_job(*conn);
        EXPECT_TRUE(std::holds_alternative<worker::claim::Claimed>(result));
        return std::holds_alternative<worker::claim::Claimed>(result)
                   ? std::get<worker::claim::Claimed>(result).job
                   : worker::ClaimedJob{};
    }
    std::string status(std::int64_t id) {
        return text("SELECT status FROM print_jobs WHERE id = " + std::to_string(id));
    }
    std::string last_error(std::int64_t id) {
        return text("SELECT last_error FROM print_jobs WHERE id = " + std::to_string(id));
    }
    // Seconds from now to the job's next_attempt_at.
    std::int64_t backoff(std::int64_t id) {
        // julianday counts in days, so the difference times 86400 is seconds: 30 s is about
        // 0.000347 days. The value is rounded, and callers still allow one second either way,
        // because time passes between the write and this read.
        return value(
            "SELECT CAST(ROUND((julianday(next_attempt_at) - julianday('now')) * 86400) "
            "AS INTEGER) FROM print_jobs WHERE id = " +
            std::to_string(id));
    }
    // Puts the end of the back-off in the past, so that a test can claim the job again without
    // sleeping.
    void make_due(std::int64_t id) {
        db::run(
            *conn,
            "UPDATE print_jobs SET next_attempt_at = datetime('now', '-1 second') WHERE id = ?1",
            id);
    }
};

TEST_F(PrintQueue, ClaimTakesTheLowestDueIdAndRaisesTheAttempt) {
    const auto first = queue_job(*conn, printer, kBytes);
    const auto second = queue_job(*conn, printer, {0x01}, "KITCHEN_TICKET");
    // The second job is made to look far older, so a claim ordered by creation time would take it
    // first. The id has to decide.
    db::run(*conn, "UPDATE print_jobs SET created_at = '2000-01-01 00:00:00' WHERE id = ?1",
            second);

    const auto job = claim();
    EXPECT_EQ(job.id, first);
    // The claim hands back the count it has already raised, from 0 to 1, and the row below holds
    // the same number.
    EXPECT_EQ(job.attempt_count, 1u);
    EXPECT_EQ(job.max_attempts, 3u);
    EXPECT_EQ(job.endpoint, "EPSON_TM_T20");
    EXPECT_EQ(job.job_type, "RECEIPT");
    EXPECT_EQ(job.raw_payload, kBytes);
    EXPECT_EQ(status(first), "PRINTING");
    EXPECT_EQ(value("SELECT attempt_count FROM print_jobs WHERE id = " + std::to_string(first)), 1);
    // Only the claimed row is stamped with a start time; the job still waiting is not touched.
    EXPECT_EQ(count("SELECT COUNT(*) FROM print_jobs WHERE started_at IS NOT NULL"), 1);
    EXPECT_EQ(claim().id, second);
    // Both jobs are now PRINTING, and a claim looks only at queued ones, so nothing is left
    // although neither has finished.
    EXPECT_TRUE(std::holds_alternative<worker::claim::Nothing>(worker::claim_next_job(*conn)));
}

TEST_F(PrintQueue, AJobInBackOffIsNeitherDueNorClaimed) {
    const auto id = queue_job(*conn, printer, kBytes);
    db::run(*conn,
            "UPDATE print_jobs SET next_attempt_at = datetime('now', '+5 seconds') WHERE id = ?1",
            id);
    // Due in what is left of the five seconds (the stored time is in whole seconds).
    const auto wait = worker::next_due_in(*conn);
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(wait.has_value());
    // Cutting the stored time to whole seconds can cost almost one second, which leaves a little
    // over 4000 ms; the bound of 3000 gives the test another second to run.
    EXPECT_GT(wait->count(), 3000);
    EXPECT_LE(wait->count(), 5000);
    EXPECT_TRUE(std::holds_alternative<worker::claim::Nothing>(worker::claim_next_job(*conn)));
    make_due(id);
    // A time already past gives a wait of zero and not a negative one. An empty result, as checked
    // below, means that no job is queued at all.
    EXPECT_EQ(worker::next_due_in(*conn), std::chrono::milliseconds{0});
    EXPECT_EQ(claim().id, id);
    EXPECT_EQ(worker::next_due_in(*conn), std::nullopt) << "nothing queued";
}

TEST_F(PrintQueue, JobsThatCannotPrintFailAtClaim) {
    const auto disabled = add_printer(*conn, "Bar", "BAR", 0);
    // The last argument is is_enabled. The value 2 is there to show that a job is refused for a
    // flag that is neither 0 nor 1.
    const auto two = add_printer(*conn, "Kitchen", "KITCHEN", 2);
    struct Case {
        std::optional<std::int64_t> printer;
        std::vector<std::uint8_t> payload;
        std::string error;
        std::string what;
    } cases[] = {
        {std::nullopt, kBytes, "Configured printer not found in database", "no printer"},
        {9999, kBytes, "Configured printer not found in database", "unknown printer"},
        {disabled, kBytes, "Printer is disabled", "is_enabled 0"},
        {two, kBytes, "Printer is disabled", "is_enabled 2"},
        {printer, {}, "Print job has no data to send", "empty payload"},
    };
    for (const auto& c : cases) {
        // A printer id without a row can only come from a damaged file: foreign keys off.
        conn->exec("PRAGMA foreign_keys = OFF");
        // Each case ends with its job FAILED, so the queue is empty again and the claim below can
        // only meet the job queued here.
        const auto id = queue_job(*conn, c.printer, c.payload);
        // SQLite does not recheck existing rows when enforcement comes back on, so the dangling
        // printer id stays in place for the claim.
        conn->exec("PRAGMA foreign_keys = ON");
        EXPECT_TRUE(
            std::holds_alternative<worker::claim::FailedAtClaim>(worker::claim_next_job(*conn)))
            << c.what;
        EXPECT_EQ(status(id), "FAILED") << c.what;
        EXPECT_EQ(last_error(id), c.error) << c.what;
        // The job is refused before an attempt is counted, yet it is closed for good: completed_at
        // is set and the status is final.
        EXPECT_EQ(value("SELECT attempt_count FROM print_jobs WHERE id = " + std::to_string(id)), 0)
            << c.what;
        EXPECT_EQ(value("SELECT completed_at IS NOT NULL FROM print_jobs WHERE id = " +
                        std::to_string(id)),
                  1)
            << c.what;
    }
    // Enabling the printer later does not revive the job.
    db::run(*conn, "UPDATE printers SET is_enabled = 1");
    EXPECT_TRUE(std::holds_alternative<worker::claim::Nothing>(worker::claim_next_job(*conn)));
}

TEST_F(PrintQueue, FinishRecordsEachOutcome) {
    // payload_bytes tells whether the bytes survive: 3 when the job may still have to be printed
    // again, 0 once it has printed. A time-out or a panic fails the job at its first attempt,
    // although two are left, since the paper may already have come out and a retry could print it
    // twice.
    struct Case {
        worker::PrintOutcome outcome;
        std::string status;
        std::string error;
        std::int64_t payload_bytes;
        std::string what;
    } cases[] = {
        {worker::outcome::Printed{}, "COMPLETED", "<none>", 0, "printed"},
        {worker::outcome::TimedOut{}, "FAILED", "may have printed — verify before retry", 3,
         "timed out"},
        {worker::outcome::Panicked{"Adapter panicked: boom"}, "FAILED",
         "Adapter panicked: may have printed — verify before retry (Adapter panicked: boom)", 3,
         "panicked"},
        {worker::outcome::Failed{"Spooler error: out of paper"}, "QUEUED",
         "Spooler error: out of paper", 3, "failed, attempts left"},
    };
    for (const auto& c : cases) {
        const auto id = queue_job(*conn, printer, kBytes);
        const auto job = claim();
        worker::finish_job(*conn, c.outcome, job);
        const auto row = worker::load_job(*conn, id);
        EXPECT_EQ(status(id), c.status) << c.what;
        EXPECT_EQ(last_error(id), c.error) << c.what;
        EXPECT_EQ(static_cast<std::int64_t>(row.raw_payload.size()), c.payload_bytes) << c.what;
        // completed_at marks a final status, so it is set for COMPLETED and FAILED and stays empty
        // for a job that went back to the queue.
        EXPECT_EQ(row.completed_at.has_value(), c.status != "QUEUED") << c.what;
        EXPECT_EQ(row.attempt_count, 1u) << c.what;
        // Takes the row out of the queue whatever status the case left, so that claim() in the
        // next case gets that case's own job.
        db::run(*conn, "UPDATE print_jobs SET status = 'CANCELLED' WHERE id = ?1", id);
    }
}

TEST_F(PrintQueue, OrdinaryFailuresBackOffFiveThenThirtySecondsThenFail) {
    const auto id = queue_job(*conn, printer, kBytes);
    const std::string errors[] = {"Printer 'X' is currently unavailable or offline", "second",
                                  "third"};
    // Two waits for three attempts: attempt 1 is followed by waits[0] = 5 and attempt 2 by
    // waits[1] = 30, while the third failure reaches max_attempts and ends the job.
    const std::int64_t waits[] = {5, 30};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto job = claim();
        EXPECT_EQ(job.attempt_count, static_cast<std::uint32_t>(attempt));
        worker::finish_job(*conn, worker::outcome::Failed{errors[attempt - 1]}, job);
        EXPECT_EQ(last_error(id), errors[attempt - 1]) << attempt;
        if (attempt < 3) {
            EXPECT_EQ(status(id), "QUEUED") << attempt;
            EXPECT_NEAR(backoff(id), waits[attempt - 1], 1) << attempt;
            // Without this the next claim() would find the job still in back-off and fail the
            // test.
            make_due(id);
        }
    }
    EXPECT_EQ(status(id), "FAILED");
    // The column can stay set on a FAILED row, so it announces a retry only together with the
    // status QUEUED.
    EXPECT_EQ(value("SELECT next_attempt_at IS NOT NULL FROM print_jobs WHERE id = " +
                    std::to_string(id)),
              1);

    // An operator retry starts the count again: the next failure waits 5 s once more.
    db::run(*conn,
            "UPDATE print_jobs SET status = 'QUEUED', attempt_count = 0, last_error = NULL, "
            "next_attempt_at = NULL WHERE id = ?1",
            id);
    worker::finish_job(*conn, worker::outcome::Failed{"again"}, claim());
    EXPECT_EQ(status(id), "QUEUED");
    EXPECT_NEAR(backoff(id), 5, 1);

    // Then a success clears the error and the bytes.
    make_due(id);
    worker::finish_job(*conn, worker::outcome::Printed{}, claim());
    const auto row = worker::load_job(*conn, id);
    EXPECT_EQ(row.status, printing::PrintJobStatus::COMPLETED);
    EXPECT_FALSE(row.last_error);
    EXPECT_TRUE(row.raw_payload.empty());
}

TEST_F(PrintQueue, OneAllowedAttemptFailsAtTheFirstError) {
    // The last argument is the number of allowed attempts. With 1, the first claim already uses it
    // up, so an ordinary error fails the job without any back-off.
    const auto id = queue_job(*conn, printer, kBytes, "TEST_PRINT", 1);
    worker::finish_job(*conn, worker::outcome::Failed{"Spooler error: jammed"}, claim());
    EXPECT_EQ(status(id), "FAILED");
    EXPECT_EQ(worker::load_job(*conn, id).job_type, printing::PrintJobType::TEST_PRINT);
}

TEST_F(PrintQueue, SweepFailsJobsPrintingForMoreThanAMinute) {
    const auto stale = queue_job(*conn, printer, kBytes);
    const auto fresh = queue_job(*conn, printer, kBytes);
    // The start time is written by hand, one second on either side of the 60 s limit, because a
    // real claim would stamp the present time.
    db::run(
        *conn,
        "UPDATE print_jobs SET status = 'PRINTING', started_at = datetime('now', '-61 seconds') WHERE id = ?1",
        stale);
    db::run(
        *conn,
        "UPDATE print_jobs SET status = 'PRINTING', started_at = datetime('now', '-59 seconds') WHERE id = ?1",
        fresh);
    EXPECT_EQ(worker::sweep_stale_jobs(*conn), 1);
    EXPECT_EQ(status(stale), "FAILED");
    EXPECT_EQ(last_error(stale), "Stale job timed out in PRINTING state (>60s)");
    EXPECT_EQ(status(fresh), "PRINTING");
}

TEST_F(PrintQueue, RecoveryFailsEveryJobLeftPrinting) {
    const auto a = queue_job(*conn, printer, kBytes);
    const auto b = queue_job(*conn, printer, kBytes);
    const auto queued = queue_job(*conn, printer, kBytes);
    // started_at stays NULL here: unlike the sweep, the recovery goes by the status alone and does
    // not ask how long a job has been printing.
    db::run(*conn, "UPDATE print_jobs SET status = 'PRINTING' WHERE id IN (?1, ?2)", a, b);
    EXPECT_EQ(printing::recover_interrupted_jobs(*conn), 2);
    for (auto id : {a, b}) {
        EXPECT_EQ(status(id), "FAILED");
        EXPECT_EQ(last_error(id), "Interrupted by unexpected application shutdown / crash");
    }
    EXPECT_EQ(status(queued), "QUEUED");
}

TEST_F(PrintQueue, LoadJobReadsTheRowOrFails) {
    const auto id = queue_job(*conn, printer, kBytes, "BAR_TICKET");
    db::run(*conn,
            "UPDATE print_jobs SET job_type = 'BAR_TICKET', idempotency_key = 'k1' WHERE id = ?1",
            id);
    const auto row = worker::load_job(*conn, id);
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.printer_id, printer);
    EXPECT_FALSE(row.order_id);
    EXPECT_EQ(row.job_type, printing::PrintJobType::BAR_TICKET);
    EXPECT_EQ(row.status, printing::PrintJobStatus::QUEUED);
    EXPECT_EQ(row.idempotency_key, "k1");
    EXPECT_EQ(row.raw_payload, kBytes);
    // An id without a row throws, so a caller never gets a half-filled job back.
    EXPECT_EQ(test_support::error_text([&] { worker::load_job(*conn, id + 100); }),
              "Database error: Query returned no rows");
}

}  // namespace
