// The handler frame through the router: argument refusals, the caller check in the body, the
// mapping of service failures, a body that throws, and the database lock between calls.

#include "commands/framework/frame.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/system.hpp"
#include "support/bounded.hpp"
#include "support/router_harness.hpp"
#include "support/texts.hpp"

namespace {

using app::Call;
using app::CallerCheck;
using app::CommandRow;
using app::Runs;
using nlohmann::json;
using namespace std::chrono_literals;

auto demo_session(Call& call) {
    auto count = call.args().required<std::int64_t>("count");
    auto note = call.args().optional<std::string>("note");
    return [count, note](db::Connection&, const auth::SessionUser& user) {
        nlohmann::ordered_json out;
        out["user"] = user.username;
        out["count"] = count;
        out["note"] = note ? json(*note) : json(nullptr);
        return out;
    };
}

auto demo_fail(Call& call) {
    auto kind = call.args().required<std::string>("kind");
    return [kind](db::Connection&) {
        if (kind == "validation")
            throw core::AppError::Validation(core::texts::testing::kAnyWords, "القيمة غلط");
        if (kind == "denied")
            throw core::AppError::AccessDenied(core::texts::testing::kAnyRefusal, "no");
        if (kind == "drawer") throw core::AppError::InsufficientDrawerCash(5, 10);
        if (kind == "panic") throw std::runtime_error("boom");
    };
}

// What the lock test and its two bodies wait on; none outside that test.
struct LockGates {
    std::promise<void> held;             // the hold's body has the lock
    std::promise<void> release;          // the test lets the hold end
    std::promise<void> probing;          // the probe is about to take the lock
    std::atomic<bool> hold_over{false};  // the hold's body has returned
    std::atomic<bool> probe_saw_hold_over{false};
};
LockGates* gates = nullptr;

// Takes the lock through the frame and keeps it until the test releases it.
auto demo_hold(Call&) {
    return [](db::Connection&) {
        if (gates == nullptr) return;
        gates->held.set_value();
        gates->release.get_future().wait();
        gates->hold_over = true;
    };
}

// Takes the lock itself, as the diagnostics do, and notes whether the hold had ended by then.
auto demo_probe(Call&) {
    return [](app::DbHandle& db) {
        gates->probing.set_value();
        auto conn = db.lock();
        gates->probe_saw_hold_over = gates->hold_over.load();
    };
}

const std::vector<CommandRow> kDemoRows{
    {"demo_session",
     CallerCheck::body,
     {"DEMO_ERROR"},
     Runs::blocking,
     app::handler<&demo_session>},
    {"demo_fail",
     CallerCheck::none,
     {"DEMO_FAIL_ERROR", "AUTH_FORBIDDEN", "DRAWER_INSUFFICIENT"},
     Runs::blocking,
     app::handler<&demo_fail>},
    {"demo_hold", CallerCheck::none, {}, Runs::blocking, app::handler<&demo_hold>},
    {"demo_probe", CallerCheck::none, {}, Runs::blocking, app::handler<&demo_probe>},
};

// The demo commands beside the real ones, so that they share the lock with the diagnostics.
std::vector<CommandRow> demo_table() {
    auto rows = kDemoRows;
    const auto system = commands::system::rows();
    rows.insert(rows.end(), system.begin(), system.end());
    return rows;
}

class Frame : public ::testing::Test {
protected:
    test_support::RouterHarness h{demo_table()};
};

TEST_F(Frame, ArgumentRefusalsComeBeforeTheCallerCheck) {
    struct Case {
        json args;
        std::string expected;
    };
    const std::string token_head = "invalid args `sessionToken` for command `demo_session`: ";
    const std::string count_head = "invalid args `count` for command `demo_session`: ";
    const std::vector<Case> cases{
        {json::object(), token_head + "command demo_session missing required key sessionToken"},
        {{{"sessionToken", nullptr}, {"count", 1}},
         token_head + "invalid type: null, expected a string"},
        {{{"sessionToken", 12}, {"count", 1}},
         token_head + "invalid type: integer `12`, expected a string"},
        // An invalid session does not matter while an argument is refused.
        {{{"sessionToken", "not-a-session"}},
         count_head + "command demo_session missing required key count"},
        {{{"sessionToken", "not-a-session"}, {"count", "1"}},
         count_head + "invalid type: string \"1\", expected i64"},
    };
    for (const auto& c : cases) {
        const auto r = h.call("demo_session", c.args);
        EXPECT_TRUE(r.rejected) << c.args;
        EXPECT_EQ(r.body, c.expected) << c.args;
    }
}

TEST_F(Frame, RepeatedKeyInTheRawTextRefusesTheArgument) {
    const auto r = h.call_text("demo_session", R"({"sessionToken":"a","count":1,"count":2})");
    EXPECT_TRUE(r.rejected);
    EXPECT_EQ(r.body, "invalid args `count` for command `demo_session`: duplicate field `count`");

    const auto bad = h.call_text("demo_session", R"({"sessionToken":)");
    EXPECT_TRUE(bad.rejected);
    EXPECT_EQ(bad.body.rfind("invalid args `sessionToken` for command `demo_session`: ", 0), 0u)
        << bad.body;
}

// A raw control character inside a string is named in the reader's own words, with its byte,
// inside the frame of a refused argument when it stands in one; no library speaks through it.
TEST_F(Frame, AnUnreadableTextIsDescribedInTheReadersOwnWords) {
    const std::string nul = std::string(R"({"count":1,"sessionToken":"a)") + '\0' + R"(b"})";
    const std::string in_token = "invalid args `sessionToken` for command `demo_session`: ";
    const std::string outside = "invalid args for command `demo_session`: ";
    struct Case {
        std::string text, body;
    };
    const std::vector<Case> cases{
        {nul, in_token + "control character U+0000 must be escaped inside a string, at byte " +
                  std::to_string(nul.find('\0') + 1)},
        {"{\"sessionToken\":\"a\tb\"}",
         in_token + "control character U+0009 must be escaped inside a string, at byte 19"},
        {R"({"sessionToken":)",
         in_token + "the text ends before its value is complete, at byte 17"},
        {R"({"count":1} x)", outside + "unexpected character at byte 13"},
        {R"({"count":1,)", outside + "the text ends before its value is complete, at byte 12"},
    };
    for (const auto& c : cases) {
        const auto r = h.call_text("demo_session", c.text);
        EXPECT_TRUE(r.rejected) << c.text;
        EXPECT_EQ(r.body, c.body) << c.text;
        for (const char* library : {"json.exception", "parse_error", "nlohmann", "syntax error"}) {
            EXPECT_EQ(r.body.find(library), std::string::npos) << r.body;
        }
    }
}

TEST_F(Frame, BodyChecksTheSessionUnderTheLock) {
    const std::string token = h.session("CASHIER");
    const auto ok = h.call_text(
        "demo_session", R"({"sessionToken":")" + token + R"(","count":3,"note":null,"unknown":1})");
    EXPECT_FALSE(ok.rejected);
    EXPECT_EQ(ok.body, R"({"success":true,"data":{"user":"user1","count":3,"note":null}})");

    const std::string expired = h.session("OWNER", 25h);
    const auto refused = h.call("demo_session", {{"sessionToken", expired}, {"count", 1}});
    EXPECT_FALSE(refused.rejected);
    EXPECT_EQ(
        refused.body,
        R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})");
}

TEST_F(Frame, ServiceFailuresUseTheCommandsCodes) {
    struct Case {
        const char* kind;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"none", R"({"success":true,"data":null})"},
        {"validation",
         R"({"success":false,"error":{"code":"DEMO_FAIL_ERROR","message":"القيمة غلط"}})"},
        {"denied",
         R"({"success":false,"error":{"code":"AUTH_FORBIDDEN","message":"Access denied: no"}})"},
        {"drawer",
         R"({"success":false,"error":{"code":"DRAWER_INSUFFICIENT","message":"Insufficient cash in drawer: available 5 cents, requested 10 cents"}})"},
    };
    for (const auto& c : cases) {
        const auto r = h.call("demo_fail", {{"kind", c.kind}});
        EXPECT_FALSE(r.rejected) << c.kind;
        EXPECT_EQ(r.body, c.expected) << c.kind;
    }
}

TEST_F(Frame, ThrowingBodyRejectsAndReleasesTheLock) {
    const auto r = h.call("demo_fail", {{"kind", "panic"}});
    EXPECT_TRUE(r.rejected);
    EXPECT_EQ(r.body, R"(Worker task failed: task panicked with message "boom")");
    EXPECT_EQ(h.call("demo_hold", json::object()).body, R"({"success":true,"data":null})");
}

TEST_F(Frame, BodiesWaitForEachOtherAtTheDatabaseLock) {
    LockGates g;
    gates = &g;
    struct Reset {
        ~Reset() { gates = nullptr; }
    } reset;

    std::promise<platform::InvokeResult> held, probed;
    h.router.invoke("demo_hold", json::object(),
                    [&](platform::InvokeResult r) { held.set_value(std::move(r)); });
    g.held.get_future().wait();
    h.router.invoke("demo_probe", json::object(),
                    [&](platform::InvokeResult r) { probed.set_value(std::move(r)); });
    // The probe is at the lock while the hold still has it; only then may the hold end.
    g.probing.get_future().wait();
    g.release.set_value();

    auto held_future = held.get_future();
    auto probed_future = probed.get_future();
    EXPECT_FALSE(test_support::RouterHarness::wait(held_future).rejected);
    EXPECT_FALSE(test_support::RouterHarness::wait(probed_future).rejected);
    EXPECT_TRUE(g.probe_saw_hold_over) << "the probe took the lock while the hold had it";

    // The diagnostics take it the same way, and answer once it is free.
    const auto diag = h.call("get_thread_diagnostics");
    EXPECT_FALSE(diag.rejected) << diag.body;
}

// Whether the thread `tid` of this process sleeps in the kernel: its state, after the name in
// parentheses (which may hold anything), reads S.
bool sleeps(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

// Holds a thread where it stands: a signal's handler that waits on a pipe until let go. A thread
// held inside lock() still counts itself waiting, and does not ask the mutex until let go.
class SignalHold {
public:
    SignalHold() {
        entered_ = false;
        EXPECT_EQ(pipe(pipe_), 0);
        struct sigaction hold {};
        hold.sa_handler = &SignalHold::held_here;
        sigemptyset(&hold.sa_mask);
        EXPECT_EQ(sigaction(kSignal, &hold, &before_), 0);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
    ~SignalHold() {
        sigaction(kSignal, &before_, nullptr);
        close(pipe_[0]);
        close(pipe_[1]);
    }

    void hold(std::thread& thread) { EXPECT_EQ(pthread_kill(thread.native_handle(), kSignal), 0); }
    static bool entered() { return entered_.load(); }
    void let_go() { EXPECT_EQ(write(pipe_[1], "g", 1), 1); }

private:
    static constexpr int kSignal = SIGUSR2;
    static void held_here(int) {
        entered_.store(true);
        char c = 0;
        while (read(pipe_[0], &c, 1) < 0 && errno == EINTR) {
        }
    }
    static inline int pipe_[2] = {-1, -1};
    static inline std::atomic<bool> entered_{false};
    struct sigaction before_ {};
};

// A long job in pieces beside the sales: whoever asked for the lock during a piece has it
// before the next piece; with nobody waiting the pieces follow one another at once.
TEST_F(Frame, AJobGivingWayLetsAWaiterInBeforeItsNextPiece) {
    const app::DbHandle db = h.state.db;
    const auto pieces = db.with_lock_giving_way();
    // Written under the lock only.
    std::vector<std::string> order;
    order.reserve(4);
    std::thread sale;
    std::atomic<pid_t> sale_tid{0};
    // The sale, counted waiting, is held away from the mutex until the job sleeps: in its wait
    // for the hand-over, or, a job that does not give way, at the join after its last piece.
    // Left to the mutex and the scheduler, the sale now and then took the freed lock by itself,
    // and a job that does not give way passed.
    SignalHold hold;
    const pid_t job_tid = gettid();
    std::thread letting_go;
    pieces([&](db::Connection&) {
        order.push_back("piece 1");
        sale = std::thread([&] {
            sale_tid = gettid();
            const auto conn = db.lock();
            order.push_back("sale");
        });
        // The sale counts itself waiting just before it asks the mutex; asleep in the kernel
        // after that, it waits for the mutex itself.
        EXPECT_TRUE(test_support::becomes_true(
            [&] { return db.waiting() == 1 && sale_tid != 0 && sleeps(sale_tid); }));
        hold.hold(sale);
        EXPECT_TRUE(
            test_support::becomes_true([&] { return SignalHold::entered() && sleeps(sale_tid); }));
        letting_go = std::thread([&] {
            EXPECT_TRUE(test_support::becomes_true([&] { return sleeps(job_tid); }));
            hold.let_go();
        });
    });
    pieces([&](db::Connection&) { order.push_back("piece 2"); });
    pieces([&](db::Connection&) { order.push_back("piece 3"); });
    sale.join();
    letting_go.join();
    EXPECT_EQ(order, (std::vector<std::string>{"piece 1", "sale", "piece 2", "piece 3"}));
    EXPECT_EQ(db.waiting(), 0);
}

}  // namespace
