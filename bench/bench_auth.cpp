#include <benchmark/benchmark.h>

#include <string>

#include "application/auth/pin.hpp"
#include "application/auth/sessions.hpp"
#include "core/app_error.hpp"
#include "domain/pin_guard.hpp"
#include "guarded.hpp"
#include "support/db_file.hpp"

namespace {

// A migrated file with one manager (whose screens need the role_permissions read) and a
// logged-in session, as every command's session check finds it. The PIN is stored at the real
// cost, so that the login below is measured as the counter pays it.
struct SessionDb : test_support::DbFile {
    SessionDb() {
        pin_cost = auth::kPinHashCost;
        add_user("mona", "MANAGER", "2468");
        db::run(*conn,
                "INSERT INTO role_permissions (role, tab, allowed, updated_at) "
                "VALUES ('MANAGER', 'REPORTS', 1, datetime('now'))");
        token = auth::login(*conn, "mona", "2468").session_token;
    }
    std::string token;
};

// The check that runs at the start of nearly every command: digest, one joined lookup, the
// role's screens.
void BM_ValidateSession(benchmark::State& state) {
    SessionDb s;
    for (auto _ : state) {
        auto user = auth::validate_session(*s.conn, s.token);
        benchmark::DoNotOptimize(user.screens.size());
    }
}
GUARDED_BENCHMARK(BM_ValidateSession);

// A login at the stored cost (bcrypt cost 12 dominates); for scale only.
void BM_Login(benchmark::State& state) {
    SessionDb s;
    for (auto _ : state) {
        auto session = auth::login(*s.conn, "mona", "2468");
        benchmark::DoNotOptimize(session.session_token.size());
    }
}
GUARDED_BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond)->Iterations(3);

// A name without an account: the same bcrypt work as BM_Login (against the fixed hash), so the
// two should read alike. Each attempt uses a fresh guard, or the fifth would be locked out.
void BM_LoginUnknownName(benchmark::State& state) {
    SessionDb s;
    for (auto _ : state) {
        pin_guard::Guard guard;
        try {
            auth::login(*s.conn, "nobody", "2468", guard, auth::SystemClock::now());
        } catch (const core::AppError&) {
        }
    }
}
GUARDED_BENCHMARK(BM_LoginUnknownName)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
