/*
 * Runs the print loop on the calling thread and turns what the adapter does into an outcome to
 * record. Each pass sweeps if that is due, asks when the next job is due, and then either sleeps
 * on the WorkerSignal or claims, prints and records. Exceptions from the database steps are caught
 * step by step, so the loop goes on. The stop is read only at the top of a pass, so a job once
 * claimed is still printed.
 */
#include "application/printing/worker.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "application/printing/queue.hpp"
#include "core/app_error.hpp"

namespace worker {

namespace {

void console(const std::string& line) { std::cerr << line << '\n' << std::flush; }

// Whatever the adapter does becomes an outcome; nothing it throws ends the worker.
PrintOutcome print_once(platform::PrinterAdapter& adapter, const ClaimedJob& job) {
    try {
        adapter.print_raw(job.endpoint, document_name(job.job_type, job.id), job.raw_payload);
        return outcome::Printed{};
    } catch (const core::AppError& e) {
        if (e.is(core::AppError::Kind::PrintTimeout)) return outcome::TimedOut{};
        return outcome::Failed{e.fmt()};
    } catch (const std::exception& e) {
        return outcome::Panicked{fmt::format("Adapter panicked: {}", e.what())};
    } catch (...) {
        return outcome::Panicked{"Adapter panicked with unknown payload"};
    }
}

}  // namespace

void WorkerSignal::stop() {
    {
        // The flag changes under the lock, or a waiter could test it, miss the change and then
        // sleep through the notification. It is never set back, so every later wait returns at
        // once.
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool WorkerSignal::stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

void WorkerSignal::ring() {
    {
        const std::lock_guard lock(mutex_);
        rung_ = true;
    }
    changed_.notify_all();
}

void WorkerSignal::wait_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return stopped_ || rung_; });
    // Cleared under the same lock, however the wait ended; a ring from now on counts for the next
    // wait.
    rung_ = false;
}

std::string document_name(const std::string& job_type, std::int64_t id) {
    return fmt::format("TALVIK_{}_{}", job_type, id);
}

void run_print_worker(const WithDatabase& with_db,
                      const std::shared_ptr<platform::PrinterAdapter>& adapter,
                      const std::shared_ptr<WorkerSignal>& signal, WorkerTiming timing) {
    using Clock = WorkerSignal::Clock;
    // A ring is taken only by the sleep after the look that follows it, so a job queued while
    // the worker looks wakes the sleep that comes next: none is missed.
    const auto watch = [&](std::function<void()> changed) {
        try {
            with_db([&](db::Connection& c) { c.watch_table("print_jobs", std::move(changed)); });
        } catch (const std::exception& e) {
            console(fmt::format("Print worker watch error: {}", e.what()));
        }
    };
    watch([signal] { signal->ring(); });
    // Takes the callback away again however the function is left.
    const struct Unwatch {
        std::function<void()> end;
        ~Unwatch() { end(); }
    } unwatch{[&] { watch(nullptr); }};

    auto next_sweep = Clock::now();
    while (!signal->stopped()) {
        if (Clock::now() >= next_sweep) {
            // Moved on before the sweep runs, so a sweep that fails waits a full period and is not
            // repeated on each pass.
            next_sweep = Clock::now() + timing.sweep_every;
            try {
                with_db([](db::Connection& c) { sweep_stale_jobs(c); });
            } catch (const std::exception&) {
                // The next sweep catches what this one missed.
            }
        }

        std::optional<std::chrono::milliseconds> due_in;
        try {
            with_db([&](db::Connection& c) { due_in = next_due_in(c); });
        } catch (const std::exception&) {
            due_in = std::chrono::seconds{1};  // a failed look is tried again a second later
        }
        if (!due_in || due_in->count() > 0) {
            // With no job to wait for, the sweep is the limit. With a sweep 30 s off and a job due
            // in 2 s, it sleeps 2 s, or less if rung or stopped.
            signal->wait_until(due_in ? std::min(next_sweep, Clock::now() + *due_in) : next_sweep);
            continue;
        }

        ClaimResult claimed = claim::Nothing{};
        try {
            with_db([&](db::Connection& c) { claimed = claim_next_job(c); });
        } catch (const std::exception& e) {
            console(fmt::format("Print worker claim error: {}", e.what()));
            claimed = claim::Nothing{};
        }
        if (std::holds_alternative<claim::Nothing>(claimed)) {
            // Reached also after a claim that threw; the pause keeps a due job that cannot be
            // claimed from turning the loop into a spin.
            signal->wait_until(Clock::now() + timing.retry_pause);
            continue;
        }
        if (std::holds_alternative<claim::FailedAtClaim>(claimed)) continue;

        const ClaimedJob& job = std::get<claim::Claimed>(claimed).job;
        const PrintOutcome result = print_once(*adapter, job);
        try {
            with_db([&](db::Connection& c) {
                finish_job(c, result, job);
                load_job(c, job.id);
            });
        } catch (const std::exception& e) {
            console(fmt::format("Print worker complete error: {}", e.what()));
        }
    }
}

}  // namespace worker
