// The one runner as the rows drive it: which callables a row may hand it (refused when the
// router is built), the guard each check runs, the pool each row chooses, the thread a job
// answers from, and the failure texts a row can pick.

#include "commands/framework/frame.hpp"

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/thread_id.hpp"
#include "support/router_harness.hpp"
#include "support/texts.hpp"

namespace {

using app::CallerCheck;
using app::CommandRow;
using app::Runs;
using app::Takes;
using nlohmann::json;
using namespace std::chrono_literals;

// These three differ only in the parameters of the callable they return; the outer functions all
// take app::Call&. That inner signature is what the router holds against the row's check and pool.
auto takes_connection(app::Call&) {
    return [](db::Connection&) {};
}
auto takes_user(app::Call&) {
    return [](db::Connection&, const auth::SessionUser&) {};
}
auto takes_handle(app::Call&) {
    return [](app::DbHandle&) {};
}

// The value is recorded on the handler itself, so it can be read without a router or a call, which
// is what lets a bad row be refused before any command runs.
TEST(RunnerRows, HandlerRecordsTheParametersOfItsCallable) {
    EXPECT_EQ(app::handler<&takes_connection>.takes, Takes::connection);
    EXPECT_EQ(app::handler<&takes_user>.takes, Takes::connection_user);
    EXPECT_EQ(app::handler<&takes_handle>.takes, Takes::handle);
}

// Goes through the pairings of check, pool and callable, 4 for the body check and 6 for each of
// the other 4 checks, 28 in all. Each is tried as a table of one row, so a refusal can only
// concern that row.
TEST(RunnerRows, RouterRefusesACallableThatDisagreesWithItsRow) {
    app::AppState state;
    app::BarDisplay display;
    app::Runtime runtime(1, 1);
    const app::Shared shared{state, display, runtime, nullptr};
    struct Case {
        CallerCheck check;
        Runs runs;
        app::Handler handler;
        bool agrees;
        const char* what;
    };
    const auto user = app::handler<&takes_user>;
    const auto conn = app::handler<&takes_connection>;
    const auto handle = app::handler<&takes_handle>;
    // The body check is made inside the locked job, so its callable must take both the connection
    // and the user. Without the user parameter, or outside a blocking job, the row is refused.
    std::vector<Case> cases{
        {CallerCheck::body, Runs::blocking, user, true, "body with its caller"},
        {CallerCheck::body, Runs::blocking, conn, false, "body without the caller"},
        {CallerCheck::body, Runs::blocking, handle, false, "body with the handle"},
        {CallerCheck::body, Runs::in_task, user, false, "body outside a job"},
    };
    // These checks hand no user to the callable, so one that asks for a user is refused in either
    // pool. Work in the task must take the handle and lock for itself; a connection would mean
    // holding the lock throughout.
    for (const auto check :
         {CallerCheck::none, CallerCheck::handler, CallerCheck::owner, CallerCheck::display}) {
        cases.push_back({check, Runs::blocking, conn, true, "gate, locked job"});
        cases.push_back({check, Runs::blocking, handle, true, "gate, job that locks itself"});
        cases.push_back({check, Runs::blocking, user, false, "gate that yields no caller"});
        cases.push_back({check, Runs::in_task, handle, true, "in the task, locking per step"});
        cases.push_back({check, Runs::in_task, conn, false, "in the task, locked throughout"});
        cases.push_back({check, Runs::in_task, user, false, "in the task with a caller"});
    }
    for (const auto& c : cases) {
        const std::vector<CommandRow> rows{
            {"demo_command", c.check, {"DEMO_ERROR"}, c.runs, c.handler}};
        // The four checks share the same descriptions, so the number of the check is added to tell
        // their failures apart.
        const auto what =
            std::string(c.what) + " (check " + std::to_string(static_cast<int>(c.check)) + ")";
        if (c.agrees) {
            EXPECT_NO_THROW(app::Router(rows, shared)) << what;
            continue;
        }
        try {
            app::Router router(rows, shared);
            ADD_FAILURE() << what << ": accepted";
        } catch (const std::logic_error& e) {
            // rfind with position 0 tests for a prefix: the refusal has to name the command it is
            // about, not merely be a logic_error.
            EXPECT_EQ(std::string(e.what()).rfind("command `demo_command`: ", 0), 0u) << e.what();
        }
    }
}

// ---- the guards each check runs, and the pool each row picks ----

// Each demo writes one audit row when its body runs, so a refusal can be seen to run nothing.
void mark(db::Connection& conn) {
    // The user is left NULL, so the row needs no user and also works for commands called without a
    // session. runs() counts these rows by their action.
    db::run(conn, "INSERT INTO audit_logs (user_id, action, entity) VALUES (NULL, 'RAN', 'demo')");
}

auto demo_handler(app::Call& call) {
    // Read in the outer function, before the callable exists, so a missing n refuses the call
    // before the guard looks at the session.
    const auto n = call.args().required<std::int64_t>("n");
    return [n](db::Connection& conn) {
        mark(conn);
        return n;
    };
}

auto demo_display(app::Call&) {
    return [](db::Connection& conn) { mark(conn); };
}

// In its task, the callable runs on the thread that read the arguments.
auto demo_owner(app::Call&) {
    // The thread is noted when the arguments are read and compared when the callable runs; in the
    // task both are the same, and the answer is true.
    return [caller = thread_id::current_text()](app::DbHandle& db) {
        // The lock lives only until the end of this statement, as fits a callable that locks per
        // step.
        mark(*db.lock());
        return caller == thread_id::current_text();
    };
}

// The same comparison as demo_owner, but in a blocking job: the callable runs on a pool thread,
// not on the one that read the arguments, so the answer is false.
auto demo_job(app::Call&) {
    return [caller = thread_id::current_text()](db::Connection& conn) {
        mark(conn);
        return caller == thread_id::current_text();
    };
}

class RunnerChecks : public ::testing::Test {
protected:
    // A failed query gives -1, which no expected count equals, so it cannot pass for "nothing
    // ran". It takes the database lock, so call it only between commands.
    std::int64_t runs() {
        auto conn = h.state.db.lock();
        return db::query_value<std::int64_t>(*conn,
                                             "SELECT COUNT(*) FROM audit_logs WHERE action = 'RAN'")
            .value_or(-1);
    }
    // Marks a rejected call with a prefix, so that one string comparison covers both the flag and
    // the text. A refusal by a guard is an ordinary answer with success false and gets no prefix.
    std::string body(std::string_view name, json args) {
        const auto r = h.call(name, std::move(args));
        return (r.rejected ? "rejected: " : "") + r.body;
    }

    test_support::RouterHarness h{{
        {"demo_handler",
         CallerCheck::handler,
         {"DEMO_ERROR"},
         Runs::blocking,
         app::handler<&demo_handler>},
        {"demo_display",
         CallerCheck::display,
         {"DEMO_ERROR"},
         Runs::blocking,
         app::handler<&demo_display>},
        {"demo_owner",
         CallerCheck::owner,
         {"AUTH_FORBIDDEN", "DEMO_ERROR"},
         Runs::in_task,
         app::handler<&demo_owner>},
        {"demo_job", CallerCheck::none, {"DEMO_ERROR"}, Runs::blocking, app::handler<&demo_job>},
    }};
};

const std::string kExpired =
    R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})";

// In the first call both arguments are missing, yet the refusal names sessionToken, although
// demo_handler itself reads only n: the token is read ahead of the handler's own arguments. In the
// second the session is invalid too, but the missing n is reported first.
TEST_F(RunnerChecks, SessionTokenIsReadFirstAndArgumentsAreRefusedBeforeTheGuard) {
    EXPECT_EQ(
        body("demo_handler", json::object()),
        "rejected: invalid args `sessionToken` for command `demo_handler`: command demo_handler missing required key sessionToken");
    EXPECT_EQ(
        body("demo_handler", {{"sessionToken", "not-a-session"}}),
        "rejected: invalid args `n` for command `demo_handler`: command demo_handler missing required key n");
    EXPECT_EQ(
        body("demo_owner", {{"sessionToken", 5}}),
        "rejected: invalid args `sessionToken` for command `demo_owner`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(runs(), 0);
}

TEST_F(RunnerChecks, EachCheckRunsItsGuardAndARefusalRunsNothing) {
    const std::string owner = h.session("OWNER");
    const std::string manager = h.session("MANAGER");
    const std::string expired = h.session("OWNER", 25h);
    const std::string display_token = "3f2b8c1e-0000-4000-8000-00000000abcd";
    h.display.set_token(display_token);

    struct Case {
        const char* name;
        json args;
        std::string expected;
    };
    // The display token has 36 characters; the first 35 of it, and all 36 with one more, must both
    // fail. Expired sessions answer AUTH_ERROR under the handler and display checks, though those
    // rows list only DEMO_ERROR, while the owner check answers AUTH_FORBIDDEN, the first code of
    // its row, for an expired session and a wrong role alike.
    const std::vector<Case> refused{
        {"demo_handler", {{"sessionToken", expired}, {"n", 1}}, kExpired},
        {"demo_display", {{"sessionToken", ""}}, kExpired},
        {"demo_display", {{"sessionToken", display_token.substr(0, 35)}}, kExpired},  // a prefix
        {"demo_display", {{"sessionToken", display_token + "0"}}, kExpired},
        {"demo_owner",
         {{"sessionToken", expired}},
         R"({"success":false,"error":{"code":"AUTH_FORBIDDEN","message":"Session is invalid or has expired"}})"},
        {"demo_owner",
         {{"sessionToken", manager}},
         R"({"success":false,"error":{"code":"AUTH_FORBIDDEN","message":"Access denied: Owner privilege required for this operation"}})"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(body(c.name, c.args), c.expected) << c.name << " " << c.args;
    // Each body leaves an audit row, so 0 shows that the six refused calls stopped before their
    // bodies.
    EXPECT_EQ(runs(), 0);

    // The manager passes the display check by session alone, because no permission row takes the
    // BAR screen from that role here.
    const std::vector<Case> passed{
        {"demo_handler", {{"sessionToken", manager}, {"n", 7}}, R"({"success":true,"data":7})"},
        {"demo_display", {{"sessionToken", display_token}}, R"({"success":true,"data":null})"},
        {"demo_display", {{"sessionToken", manager}}, R"({"success":true,"data":null})"},
        {"demo_owner",
         {{"sessionToken", owner}},
         R"({"success":true,"data":true})"},                               // in its task
        {"demo_job", json::object(), R"({"success":true,"data":false})"},  // on the pool
    };
    for (const auto& c : passed)
        EXPECT_EQ(body(c.name, c.args), c.expected) << c.name << " " << c.args;
    // One row for each of the five calls that passed, and still none from the refused ones.
    EXPECT_EQ(runs(), 5);
}

// ---- the thread a job answers from ----

// Where each job body below ran; read by the test once the call is answered.
std::string body_thread;

// Writes body_thread without a lock. That is sound because the test reads it only after the future
// is ready, and the promise is set after the body has ended.
auto demo_answers(app::Call&) {
    return [](db::Connection&) { body_thread = thread_id::current_text(); };
}
// Notes the thread before throwing, so the failure path can be compared in the same way as a
// returned value.
auto demo_throws(app::Call&) {
    return [](db::Connection&) {
        body_thread = thread_id::current_text();
        throw std::runtime_error("lost");
    };
}
// Takes the handle and leaves it alone: the test asks only where the callable runs, not what it
// does with the database.
auto demo_own_thread(app::Call&) {
    return [](app::DbHandle&) { body_thread = thread_id::current_text(); };
}

// A job answers its call on its own thread once it is done, value or failure: handing the
// answer back to a task would wake one more thread on every call for the caller to wait on.
TEST(RunnerThreads, AJobAnswersItsCallFromItsOwnThread) {
    test_support::RouterHarness h{{
        {"demo_answers",
         CallerCheck::none,
         {"DEMO_ERROR"},
         Runs::blocking,
         app::handler<&demo_answers>},
        {"demo_throws",
         CallerCheck::none,
         {"DEMO_ERROR"},
         Runs::blocking,
         app::handler<&demo_throws>},
        {"demo_own_thread",
         CallerCheck::none,
         {"DEMO_ERROR"},
         Runs::own_thread,
         app::handler<&demo_own_thread>},
    }};
    struct Case {
        const char* name;
        std::string answer;
    };
    const std::vector<Case> cases{
        {"demo_answers", R"({"success":true,"data":null})"},
        {"demo_throws", R"(rejected: Worker task failed: task panicked with message "lost")"},
        {"demo_own_thread", R"({"success":true,"data":null})"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a body that never ran leaves it empty instead of keeping the
        // thread of the case before.
        body_thread.clear();
        std::promise<std::pair<std::string, platform::InvokeResult>> answered;
        auto future = answered.get_future();
        // Invokes the router directly, because the harness's call() returns only the result. The
        // callback notes the thread it runs on, which is the answering thread this test is about.
        h.router.invoke(c.name, json::object(), [&answered](platform::InvokeResult r) {
            answered.set_value({thread_id::current_text(), std::move(r)});
        });
        // Must stop the test here: get() on a future that is not ready would block without limit.
        ASSERT_EQ(future.wait_for(30s), std::future_status::ready) << c.name;
        const auto [thread, result] = future.get();
        EXPECT_EQ((result.rejected ? "rejected: " : "") + result.body, c.answer) << c.name;
        EXPECT_FALSE(body_thread.empty()) << c.name;
        EXPECT_EQ(thread, body_thread) << c.name;
    }
}

// ---- the failure texts a row can pick ----

TEST(RunnerFailures, RowsPickTheTextOfAServiceFailure) {
    // The handler is empty because this row never reaches a router, which would refuse it; the
    // mappings are called directly with the row.
    const CommandRow row{
        "demo_command", CallerCheck::none, {"DEMO_ERROR", "AUTH_FORBIDDEN"}, Runs::blocking, {}};
    struct Case {
        app::FailureMapping mapping;
        core::AppError error;
        std::string code;
        std::string message;
    };
    // service_failure gives a denied access the row's AUTH_FORBIDDEN and other errors DEMO_ERROR,
    // which is listed first. The other two mappings answer DEMO_ERROR even for a denied access.
    // engine_text_failure drops the "Database error: " prefix, so "Database error: disk I/O error"
    // becomes "disk I/O error", but keeps "Access denied: ". user_words_failure replaces the text
    // of a denied access with a fixed sentence and leaves a database error in full.
    const std::vector<Case> cases{
        {&app::service_failure,
         core::AppError::Database(core::texts::testing::kAnyEngineWords, "disk I/O error"),
         "DEMO_ERROR", "Database error: disk I/O error"},
        {&app::service_failure,
         core::AppError::AccessDenied(core::texts::testing::kAnyRefusal, "no"), "AUTH_FORBIDDEN",
         "Access denied: no"},
        {&app::engine_text_failure,
         core::AppError::Database(core::texts::testing::kAnyEngineWords, "disk I/O error"),
         "DEMO_ERROR", "disk I/O error"},
        {&app::engine_text_failure,
         core::AppError::AccessDenied(core::texts::testing::kAnyRefusal, "no"), "DEMO_ERROR",
         "Access denied: no"},
        {&app::engine_text_failure, core::AppError::SessionExpired(), "DEMO_ERROR",
         "Session is invalid or has expired"},
        {&app::user_words_failure,
         core::AppError::AccessDenied(core::texts::testing::kAnyRefusal, "no"), "DEMO_ERROR",
         "هذه العملية متاحة لحساب المدير فقط."},
        {&app::user_words_failure,
         core::AppError::Database(core::texts::testing::kAnyEngineWords, "disk I/O error"),
         "DEMO_ERROR", "Database error: disk I/O error"},
    };
    for (const auto& c : cases) {
        const auto e = c.mapping(row, c.error);
        EXPECT_EQ(e.code(), c.code) << c.error.fmt();
        EXPECT_EQ(e.message(), c.message) << c.error.fmt();
    }
}

}  // namespace
