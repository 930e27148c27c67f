#include "application/printing/worker.hpp"

#include <exception>
#include <iostream>
#include <optional>
#include <thread>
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

std::string document_name(const std::string& job_type, std::int64_t id) {
    return fmt::format("TALVIK_{}_{}", job_type, id);
}

void run_print_worker(const WithDatabase& with_db,
                      const std::shared_ptr<platform::PrinterAdapter>& adapter,
                      const std::shared_ptr<std::atomic<bool>>& stop, WorkerTiming timing) {
    using Clock = std::chrono::steady_clock;
    auto last_sweep = Clock::now();
    const auto stopped = [&] { return stop->load(std::memory_order_relaxed); };

    while (!stopped()) {
        if (Clock::now() - last_sweep >= timing.sweep_every) {
            last_sweep = Clock::now();
            try {
                with_db([](db::Connection& c) { sweep_stale_jobs(c); });
            } catch (const std::exception&) {
                // The next sweep catches what this one missed.
            }
        }

        bool due = false;
        try {
            with_db([&](db::Connection& c) { due = has_due_job(c); });
        } catch (const std::exception&) {
            due = false;
        }
        if (!due) {
            for (int i = 0; i < timing.idle_ticks && !stopped(); ++i) {
                std::this_thread::sleep_for(timing.tick);
            }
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
            std::this_thread::sleep_for(timing.tick);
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
