#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/balance/ledger.hpp"
#include "application/customers/customers.hpp"
#include "application/customers/list.hpp"
#include "application/customers/loyalty.hpp"
#include "commands/customers.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "support/router_harness.hpp"

namespace {

const int kCustomers = bench::sized(20'000, 2'000);
const int kYearOrders = bench::sized(100'000, 1'000);  // about 300 a day
const int kYearTopUps = bench::sized(40'000, 400);
// Rows of the store's most loyal customer, per ledger.
const int kRegularRows = bench::sized(5'000, 50);
constexpr std::int64_t kRegular = 1;

std::string phone_of(int n) { return fmt::format("010{:08}", n); }

// A year of a busy counter: every customer known by phone, orders that earned stamps spread
// over them, top-ups with their bonus and payments, and one regular with 5,000 rows in each
// ledger.
void fill_year(test_support::DbFile& f) {
    auto& conn = *f.conn;
    const auto cashier = f.add_user("counter", "CASHIER");
    db::Transaction tx(conn);
    db::run(conn, "INSERT INTO shifts (cashier_id, opening_cash_cents) VALUES (?1, 0)", cashier);
    for (int c = 1; c <= kCustomers; ++c) {
        db::run(conn,
                "INSERT INTO customers (phone, name, created_at, updated_at) "
                "VALUES (?1, ?2, '2024-01-01T08:00:00+00:00', '2024-01-01T08:00:00+00:00')",
                phone_of(c), fmt::format("عميل {}", c));
    }
    const int orders = kYearOrders + kRegularRows;
    for (int o = 1; o <= orders; ++o) {
        const std::int64_t customer =
            o <= kRegularRows ? kRegular : 2 + (o * 7919) % (kCustomers - 1);
        const std::string at =
            fmt::format("2024-{:02}-{:02} {:02}:00:00", 1 + o % 12, 1 + o % 28, 8 + o % 12);
        db::run(conn,
                "INSERT INTO orders (order_number, shift_id, cashier_id, subtotal_cents, "
                "total_cents, customer_id, created_at) VALUES (?1, 1, ?2, 4500, 4500, ?3, ?4)",
                fmt::format("ORD-{:06}", o), cashier, customer, at);
        db::run(conn,
                "INSERT INTO loyalty_ledger (customer_id, order_id, delta, reason, created_by, "
                "created_at) VALUES (?1, ?2, 2, 'EARNED', ?3, ?4)",
                customer, o, cashier, at);
    }
    for (int t = 1; t <= kYearTopUps + kRegularRows; ++t) {
        const std::int64_t customer =
            t <= kRegularRows ? kRegular : 2 + (std::int64_t{t} * 104729) % (kCustomers - 1);
        const bool payment = t % 2 == 0;
        db::run(conn,
                "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, shift_id, "
                "paid_method, paid_cents, created_by, created_at) "
                "VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, '2024-06-01T10:00:00+00:00')",
                customer, payment ? -1000 : 2000, payment ? "PAYMENT" : "TOPUP",
                payment ? std::optional<std::string>{} : std::optional<std::string>{"CASH"},
                payment ? 0 : 2000, cashier);
    }
    tx.commit();
    f.conn->exec("ANALYZE");
}

std::vector<app::CommandRow> customer_rows() {
    const auto rows = commands::customers::rows();
    return {rows.begin(), rows.end()};
}

struct YearDb : test_support::DbFile {
    YearDb() {
        fill_year(*this);
        token = session("CASHIER");
    }

    std::string call(const std::string& name, nlohmann::json args) {
        auto r = router.call(name, std::move(args));
        if (r.rejected || !r.body.starts_with(R"({"success":true)")) {
            throw std::runtime_error(r.body);
        }
        return std::move(r.body);
    }

    test_support::FileRouter router{db_path(), customer_rows()};
    std::string token;
};

YearDb& year() {
    static YearDb db;
    return db;
}

// The stamp read that every cart pricing with a customer and every completion makes.
void BM_StampBalanceRegular(benchmark::State& state) {
    auto& y = year();
    for (auto _ : state) benchmark::DoNotOptimize(customers::stamp_balance(*y.conn, kRegular));
}
GUARDED_BENCHMARK(BM_StampBalanceRegular)->Unit(benchmark::kMicrosecond);

// The balance read of every balance operation, checkout payment and customer display.
void BM_CurrentBalanceRegular(benchmark::State& state) {
    auto& y = year();
    for (auto _ : state) benchmark::DoNotOptimize(balance::current_balance(*y.conn, kRegular));
}
GUARDED_BENCHMARK(BM_CurrentBalanceRegular)->Unit(benchmark::kMicrosecond);

// The whole record: order figures, settings, stamps and balance.
void BM_GetCustomerRegular(benchmark::State& state) {
    auto& y = year();
    for (auto _ : state) {
        benchmark::DoNotOptimize(customers::get_customer(*y.conn, kRegular).balance_cents);
    }
}
GUARDED_BENCHMARK(BM_GetCustomerRegular)->Unit(benchmark::kMicrosecond);

// The counter's look-up by phone, as typed, through the router: an ordinary customer and the
// regular.
void BM_CustomerFindByPhone(benchmark::State& state) {
    auto& y = year();
    const std::string phone = state.range(0) == 0 ? "+20 10 0001 2345" : phone_of(kRegular);
    for (auto _ : state) {
        auto body = y.call("customer_find", {{"sessionToken", y.token}, {"phone", phone}});
        benchmark::DoNotOptimize(body.size());
    }
}
GUARDED_BENCHMARK(BM_CustomerFindByPhone)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The customers screen's list among 20,000 customers with a year of orders, each row the whole
// record. 0: no search (the 300 most recent); 1: a name; 2: phone digits; 3: stayed away 30
// days (everyone: the orders are of 2024).
void BM_CustomersList(benchmark::State& state) {
    auto& y = year();
    static const auth::SessionUser owner = y.caller(y.add_user("list-owner", "OWNER"));
    std::size_t rows = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                rows = customers::list_customers(*y.conn, std::nullopt, 300, owner).size();
                break;
            case 1:
                rows = customers::list_customers(*y.conn, "عميل 1234", 300, owner).size();
                break;
            case 2: rows = customers::list_customers(*y.conn, "0001234", 300, owner).size(); break;
            default: rows = customers::inactive_customer_ids(*y.conn, 30, 300, owner).size();
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
GUARDED_BENCHMARK(BM_CustomersList)
    ->ArgName("mode")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
