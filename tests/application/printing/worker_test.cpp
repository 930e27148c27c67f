// The print worker against a scripted adapter: what each adapter answer leaves in the job row,
// the order of jobs, the sweep, and the stop.

#include "application/printing/worker.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "application/printing/queue.hpp"
#include "core/app_error.hpp"
#include "support/bounded.hpp"
#include "support/fixture.hpp"
#include "support/printing.hpp"

namespace {

using test_support::FakePrinter;
using test_support::PrintCall;

const std::vector<std::uint8_t> kBytes{0x1B, 0x40, 0x42};
// A job a worker claimed a minute ago and never finished: the sweep's to fail.
const std::string kStale = "status = 'PRINTING', started_at = datetime('now', '-61 seconds')";

class PrintWorker : public test_support::MigratedFile {
protected:
    std::int64_t printer = test_support::add_printer(*conn, "Counter", "EPSON");

    ~PrintWorker() override { stop(); }

    static constexpr worker::WorkerTiming kFast{std::chrono::milliseconds{2}};
    // The next sweep long past the bound, so that only a ring, a back-off's end or the stop
    // ends an idle sleep in time.
    static constexpr worker::WorkerTiming kIdle{kFast.retry_pause, 6 * test_support::kThreadBound};

    void start(FakePrinter::Respond respond = nullptr, worker::WorkerTiming timing = kFast) {
        // The worker before stops first, then the new one starts.
        worker_.reset();
        adapter_ = std::make_shared<FakePrinter>(std::move(respond));
        const worker::WithDatabase with_db = [this](const auto& step) {
            std::lock_guard lock(mutex_);
            ++steps_;
            step(*conn);
        };
        worker_.emplace(with_db, adapter_, timing);
    }
    // Bounded: a worker that does not stop fails the case by name.
    void stop() {
        if (worker_) worker_->stop();
    }
    // The queue steps the worker has taken so far, each under the lock.
    int steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }

    // Runs `f` on the connection under the worker's lock.
    template <class F>
    auto locked(F&& f) {
        std::lock_guard lock(mutex_);
        return f();
    }
    std::int64_t queue(const std::string& type = "RECEIPT") {
        return locked([&] { return test_support::queue_job(*conn, printer, kBytes, type); });
    }
    // A job queued and then changed by `set` (an UPDATE's SET clause), in one hold of the lock.
    std::int64_t queue_with(const std::string& set) {
        return locked([&] {
            const auto id = test_support::queue_job(*conn, printer, kBytes);
            db::run(*conn, "UPDATE print_jobs SET " + set + " WHERE id = ?1", id);
            return id;
        });
    }
    std::string column(std::int64_t id, const std::string& col) {
        return locked([&] {
            return text("SELECT " + col + " FROM print_jobs WHERE id = " + std::to_string(id));
        });
    }
    // Whether the job's status comes to read `want` with `attempts` made.
    bool reaches(std::int64_t id, const std::string& want, int attempts) {
        // Both in one look: read apart, a claim between the two shows the status from before it
        // beside the attempt it counts, a job still printing with no back-off yet.
        return test_support::becomes_true([&] {
            return column(id, "status || '/' || attempt_count") ==
                   want + "/" + std::to_string(attempts);
        });
    }
    void make_due(std::int64_t id) {
        locked([&] {
            return db::run(
                *conn,
                "UPDATE print_jobs SET next_attempt_at = datetime('now', '-1 second') WHERE id = ?1",
                id);
        });
    }
    std::int64_t backoff(std::int64_t id) {
        return locked([&] {
            return value(
                "SELECT CAST(ROUND((julianday(next_attempt_at) - julianday('now')) * 86400) "
                "AS INTEGER) FROM print_jobs WHERE id = " +
                std::to_string(id));
        });
    }

    std::shared_ptr<FakePrinter> adapter_;

private:
    std::mutex mutex_;
    int steps_ = 0;
    std::optional<test_support::RunningPrintWorker> worker_;
};

TEST_F(PrintWorker, PrintsJobsInIdOrderAndCompletesThem) {
    const auto first = queue();
    const auto second = queue("KITCHEN_TICKET");
    start();
    ASSERT_TRUE(reaches(second, "COMPLETED", 1));
    EXPECT_EQ(column(first, "status"), "COMPLETED");
    EXPECT_EQ(column(first, "length(raw_payload)"), "0");
    EXPECT_EQ(column(first, "last_error"), "<none>");
    const auto calls = adapter_->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].printer, "EPSON");
    EXPECT_EQ(calls[0].document, "TALVIK_RECEIPT_" + std::to_string(first));
    EXPECT_EQ(calls[0].bytes, kBytes);
    EXPECT_EQ(calls[1].document, "TALVIK_KITCHEN_TICKET_" + std::to_string(second));
}

TEST_F(PrintWorker, OrdinaryErrorsAreRetriedWithBackOffAndStopAtThree) {
    const auto id = queue();
    start([](const PrintCall& call) { throw core::AppError::PrinterUnavailable(call.printer); });
    ASSERT_TRUE(reaches(id, "QUEUED", 1));
    EXPECT_NEAR(backoff(id), 5, 1);
    make_due(id);
    ASSERT_TRUE(reaches(id, "QUEUED", 2));
    EXPECT_NEAR(backoff(id), 30, 1);
    make_due(id);
    ASSERT_TRUE(reaches(id, "FAILED", 3));
    EXPECT_EQ(column(id, "last_error"), "Printer 'EPSON' is currently unavailable or offline");
    stop();
    EXPECT_EQ(adapter_->calls().size(), 3u);
}

TEST_F(PrintWorker, TimeOutsAndThrowsFailAtOnce) {
    struct Case {
        FakePrinter::Respond respond;
        std::string error;
        std::string what;
    } cases[] = {
        {[](const PrintCall&) { throw core::AppError::PrintTimeout(); },
         "may have printed — verify before retry", "time-out"},
        {[](const PrintCall&) { throw std::runtime_error("paper sensor"); },
         "Adapter panicked: may have printed — verify before retry (Adapter panicked: paper sensor)",
         "a throw with a message"},
        {[](const PrintCall&) { throw 42; },
         "Adapter panicked: may have printed — verify before retry (Adapter panicked with unknown payload)",
         "a throw without one"},
    };
    for (auto& c : cases) {
        const auto id = queue();
        const auto next = queue();
        bool first_call = true;
        start([&](const PrintCall& call) {
            if (std::exchange(first_call, false)) c.respond(call);
        });
        ASSERT_TRUE(reaches(id, "FAILED", 1)) << c.what;
        EXPECT_EQ(column(id, "last_error"), c.error) << c.what;
        // The worker goes on with the next job.
        ASSERT_TRUE(reaches(next, "COMPLETED", 1)) << c.what;
        stop();
        EXPECT_EQ(adapter_->calls().size(), 2u) << c.what;
    }
}

TEST_F(PrintWorker, SweepsStaleJobsAndStopsWhenIdle) {
    const auto stale = queue_with(kStale);
    // The next sweep long past the bound, so that only the stop ends the idle sleep in time.
    start(nullptr, kIdle);
    ASSERT_TRUE(reaches(stale, "FAILED", 0));
    EXPECT_EQ(column(stale, "last_error"), "Stale job timed out in PRINTING state (>60s)");
    // The watch, the sweep, then the look that found nothing due: the worker is idle.
    ASSERT_TRUE(test_support::becomes_true([&] { return steps() >= 3; }));
    // The stop wakes an idle worker: within the stop's bound, else the case fails by name.
    stop();
    EXPECT_TRUE(adapter_->calls().empty());
}

// An idle worker sleeps until something can be due: each way a job becomes due wakes it, the
// sweep being far off.
TEST_F(PrintWorker, AnIdleWorkerWakesForEachWayAJobBecomesDue) {
    start(nullptr, kIdle);
    // The watch, the sweep and the look that found nothing: asleep.
    ASSERT_TRUE(test_support::becomes_true([&] { return steps() >= 3; }));
    const auto queued = queue();
    ASSERT_TRUE(reaches(queued, "COMPLETED", 1)) << "a job queued while it sleeps";

    // Counted before the job is written, so that the look which finds it is counted after.
    const int before = steps();
    const auto later = queue_with("next_attempt_at = datetime('now', '+1 hour')");
    // Looked at and found in back-off: asleep again, until the hour is up or a write.
    ASSERT_TRUE(test_support::becomes_true([&] { return steps() > before; }));
    make_due(later);
    ASSERT_TRUE(reaches(later, "COMPLETED", 1)) << "a back-off cut short by a write";

    // A back-off that ends by itself, with no write to wake the worker: it sleeps till then.
    const auto soon = queue_with("next_attempt_at = datetime('now', '+1 second')");
    ASSERT_TRUE(reaches(soon, "COMPLETED", 1)) << "a back-off that ran out";
    EXPECT_EQ(adapter_->calls().size(), 3u);
}

// An idle worker looks at the queue a few times over a span of seconds it sleeps through, where
// a wake-up every tenth of a second would make dozens: its looks do not grow with the span.
TEST_F(PrintWorker, AnIdleWorkerLooksAFewTimesOverASpanItSleepsThrough) {
    constexpr int kFewLooks = 10;
    const worker::WorkerTiming sweep_soon{kFast.retry_pause, std::chrono::seconds{3}};
    struct Span {
        const char* what;
        worker::WorkerTiming timing;
        std::string set;  // of the job whose end ends the span
        std::string status;
        int attempts;
    } spans[] = {
        {"an empty queue till the next sweep", sweep_soon, kStale, "FAILED", 0},
        {"a back-off till it runs out", kIdle, "next_attempt_at = datetime('now', '+3 seconds')",
         "COMPLETED", 1},
    };
    for (auto& span : spans) {
        stop();  // the worker before, with its last step
        const int started = steps();
        start(nullptr, span.timing);
        // The watch, the sweep and the look that found nothing: asleep.
        ASSERT_TRUE(test_support::becomes_true([&] { return steps() >= started + 3; }))
            << span.what;
        const int before = steps();
        const auto id = queue_with(span.set);
        ASSERT_TRUE(reaches(id, span.status, span.attempts)) << span.what;
        EXPECT_LE(steps() - before, kFewLooks) << span.what;
    }
}

}  // namespace
