#pragma once
// The counter beside a background task: a two-line cash sale every 2 ms under the same lock the
// task takes (a bare mutex beside its connection, or a handle's lock as commands take it). It
// keeps the longest wait for that lock of the sales asked for while `measuring` is set. A run
// that must see the same sales every repetition holds the counter between sales and releases it
// at the moment it chooses.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/checkout/sale_service.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace bench_support {

class CounterSales {
public:
    // Two untracked products whose prices add up to `total_cents`; the cashier's shift is open.
    CounterSales(std::mutex& mutex, db::Connection& conn, auth::SessionUser cashier,
                 std::int64_t first, std::int64_t second, std::int64_t total_cents)
        : CounterSales(
              [m = &mutex, c = &conn](const std::function<void(db::Connection&)>& work) {
                  std::lock_guard g(*m);
                  work(*c);
              },
              std::move(cashier), first, second, total_cents) {}
    // Each sale inside one call of `with_db`, which holds the lock while the sale runs.
    CounterSales(db::WithDb with_db, auth::SessionUser cashier, std::int64_t first,
                 std::int64_t second, std::int64_t total_cents)
        : with_db_(std::move(with_db)), cashier_(std::move(cashier)) {
        request_.items = {{.product_id = first, .quantity = 1},
                          {.product_id = second, .quantity = 1}};
        request_.payments = {{"CASH", total_cents}};
        thread_ = std::thread([this] { run(); });
    }
    ~CounterSales() {
        {
            std::lock_guard g(gate_mutex_);
            stop_ = true;
        }
        gate_.notify_all();
        thread_.join();
    }
    CounterSales(const CounterSales&) = delete;
    CounterSales& operator=(const CounterSales&) = delete;

    std::atomic<bool> measuring{false};
    double longest_wait_us() const { return longest_us_.load(); }
    std::int64_t sales() const { return sales_.load(); }
    bool failed() const { return failed_.load(); }
    // Why the sale failed; read only once failed() is true.
    const std::string& error() const { return error_; }

    // Returns once the sale in hand (if any) is done; no other starts until release().
    void hold() {
        std::unique_lock g(gate_mutex_);
        held_ = true;
        gate_.wait(g, [this] { return parked_ || stop_ || failed_; });
    }
    // Safe to call from under the lock the sales take: it only lets the next one be asked for.
    void release() {
        {
            std::lock_guard g(gate_mutex_);
            held_ = false;
        }
        gate_.notify_all();
    }

private:
    using Clock = std::chrono::steady_clock;

    // Counters on one file, one after another, must not replay each other's sales.
    static int next_run() {
        static std::atomic<int> runs{0};
        return ++runs;
    }

    void run() {
        std::int64_t n = 0;
        while (!stop_) {
            if (!wait_while_held()) return;
            // A sale asked for while measuring counts, even when it gets the lock after.
            const bool counted = measuring;
            const auto asked = Clock::now();
            with_db_([&](db::Connection& conn) {
                const double waited =
                    std::chrono::duration<double, std::micro>(Clock::now() - asked).count();
                if (counted) {
                    longest_us_ = std::max(longest_us_.load(), waited);
                    ++sales_;
                }
                request_.client_request_id = fmt::format("counter-{}-{}", run_, ++n);
                try {
                    checkout::complete_sale(conn, cashier_, {}, request_);
                } catch (const std::exception& e) {
                    error_ = e.what();
                    failed_ = true;
                }
            });
            if (failed_) {
                std::lock_guard g(gate_mutex_);  // a hold() waiting for this sale wakes
                gate_.notify_all();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // False when the counter is to stop.
    bool wait_while_held() {
        std::unique_lock g(gate_mutex_);
        if (!held_) return !stop_;
        parked_ = true;
        gate_.notify_all();
        gate_.wait(g, [this] { return !held_ || stop_; });
        parked_ = false;
        return !stop_;
    }

    db::WithDb with_db_;
    const int run_ = next_run();
    auth::SessionUser cashier_;
    checkout::CheckoutRequestDto request_;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<double> longest_us_{0};
    std::atomic<std::int64_t> sales_{0};
    std::mutex gate_mutex_;
    std::condition_variable gate_;
    bool held_ = false;
    bool parked_ = false;
    std::thread thread_;
};

}  // namespace bench_support
