// The diagnostics commands through the router, frame and envelope.

#include "commands/system.hpp"

#include <algorithm>
#include <future>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/thread_id.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "support/router_harness.hpp"

namespace {

using nlohmann::json;

// "ThreadId(" + a positive decimal number + ")".
bool is_thread_text(const std::string& t) {
    const std::string head = "ThreadId(";
    // The smallest accepted text has one digit and the closing bracket after the head, so digits
    // below is never empty and front() is valid.
    if (t.size() < head.size() + 2 || t.rfind(head, 0) != 0 || t.back() != ')') return false;
    // For "ThreadId(12)" the head is 9 characters and the text 12, so this takes 12 - 9 - 1 = 2
    // characters from position 9, giving "12".
    const std::string digits = t.substr(head.size(), t.size() - head.size() - 1);
    // Refusing a leading '0' rules out both zero itself and padded numbers such as "07".
    return digits.front() != '0' &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(DatabaseHealth, AnswersTheReportInKeyOrderWhateverTokenIsSent) {
    test_support::RouterHarness h;
    const std::string path = (h.home.app_dir() / "data.db").string();
    // The reply is compared as one string, because parsing it would lose the key order. The
    // migration count comes from the list, so a new migration needs no change here, and the path
    // goes through dump() to get the same quoting and escaping as in a JSON reply.
    const std::string expected =
        R"({"success":true,"data":{"isHealthy":true,"journalMode":"wal",)"
        R"("foreignKeysEnabled":true,"busyTimeoutMs":5000,"synchronousMode":2,)"
        R"("appliedMigrationsCount":)" +
        std::to_string(migration::migration_list().size()) + R"(,"databasePath":)" +
        json(path).dump() + "}}";
    // No token, an unknown one, a null one and arguments that are not even an object must all give
    // the same report, so the command may not start depending on its arguments.
    for (const json& args : {json::object(), json{{"sessionToken", "bogus"}},
                             json{{"sessionToken", nullptr}}, json::array()}) {
        const auto r = h.call("get_database_health", args);
        EXPECT_FALSE(r.rejected) << args;
        EXPECT_EQ(r.body, expected) << args;
    }
}

TEST(DatabaseHealth, FailingReadBackAnswersTheEnginesOwnText) {
    test_support::RouterHarness h;
    {
        // The inner block gives the connection back before the command is called, as the command
        // needs the database too. The replacement table keeps its name but has no version column,
        // so the query fails on the column, not on a missing table.
        auto conn = h.state.db.lock();
        conn->exec("DROP TABLE schema_migrations; CREATE TABLE schema_migrations (applied TEXT)");
    }
    const auto r = h.call("get_database_health");
    EXPECT_FALSE(r.rejected);
    EXPECT_EQ(
        r.body,
        R"({"success":false,"error":{"code":"DB_HEALTH_ERROR","message":"no such column: version"}})");
}

TEST(ThreadDiagnostics, BodyRunsOffTheCallersThread) {
    test_support::RouterHarness h;
    // As with the health report, neither a missing nor an unknown token stops the answer.
    for (const json& args : {json::object(), json{{"sessionToken", "bogus"}}}) {
        const auto r = h.call("get_thread_diagnostics", args);
        ASSERT_FALSE(r.rejected) << r.body;
        const auto body = json::parse(r.body);
        ASSERT_EQ(body.size(), 2u);
        EXPECT_EQ(body["success"], true);
        const auto& d = body["data"];
        // json sorts its keys; the written order is checked on the text.
        EXPECT_EQ(r.body.find(R"({"success":true,"data":{"callerThreadId":")"), 0u) << r.body;
        // With the prefix check above, which puts callerThreadId first, these two comparisons fix
        // the order of all four keys.
        EXPECT_LT(r.body.find("workerThreadId"), r.body.find("isIsolatedFromMain"));
        EXPECT_LT(r.body.find("isIsolatedFromMain"), r.body.find("executionDurationMs"));
        const auto caller = d["callerThreadId"].get<std::string>();
        const auto worker = d["workerThreadId"].get<std::string>();
        EXPECT_TRUE(is_thread_text(caller)) << caller;
        EXPECT_TRUE(is_thread_text(worker)) << worker;
        // The two texts are known to be well formed by now, so a difference means two threads and
        // not two spellings.
        EXPECT_NE(caller, worker);
        EXPECT_EQ(d["isIsolatedFromMain"], true);
        // The duration must be written as a floating-point number; a reply of 0 or 3 would parse
        // as an integer and fail here.
        EXPECT_TRUE(d["executionDurationMs"].is_number_float());
        EXPECT_GT(d["executionDurationMs"].get<double>(), 0.0);
    }
}

// The bridge's answer threads wait for their call's answer anyway, so the handler runs on the
// calling thread there; the body still runs away from it, on the blocking pool.
TEST(ThreadDiagnostics, AWaitingCallerRunsTheHandlerAndTheBodyStillRunsOffIt) {
    test_support::RouterHarness h;
    std::promise<platform::InvokeResult> answer;
    auto future = answer.get_future();
    // Taken on the test's own thread before the call, so it can be compared with the thread the
    // handler reports.
    const std::string here = thread_id::current_text();
    h.router.invoke_text_from_waiting_thread(
        "get_thread_diagnostics", "{}",
        [&answer](platform::InvokeResult r) { answer.set_value(std::move(r)); });
    const auto r = h.wait(future);
    ASSERT_FALSE(r.rejected) << r.body;
    // The parsed document is a temporary that ends with this statement, so data is copied out, not
    // bound by reference.
    const auto d = json::parse(r.body)["data"];
    EXPECT_EQ(d["callerThreadId"], here);
    // Only the body has to leave this thread: the caller's id equals here, while the worker's must
    // differ.
    EXPECT_NE(d["workerThreadId"], here);
    EXPECT_EQ(d["isIsolatedFromMain"], true);
}

}  // namespace
