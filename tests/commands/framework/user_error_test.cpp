// The user's words for a failure, and the "HR_ERROR" rows that the runner answers with them.

#include "commands/framework/frame.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/framework/user_error.hpp"
#include "support/router_harness.hpp"
#include "support/texts.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Checks how a core::AppError becomes the text a user reads, first by calling the conversion
// directly, then through the router. For the router, a demo command reads a "kind" argument and
// returns an operation that leaves an audit row and then succeeds or throws what the kind names.
// The fixture registers that command and counts the rows, so a test can tell an operation that ran
// and failed from one that was not started. Replies are compared as whole JSON strings, so key
// order matters too.
TEST(UserErrorMessage, FixedSentencesValidationMessageOrDisplayText) {
    struct Case {
        core::AppError error;
        std::string expected;
    };
    // Both AccessDenied rows expect one sentence, so the detail given to the error must not reach
    // the user. Validation and ImportRejected show their own message bare, while Database keeps
    // its display prefix.
    const std::vector<Case> cases{
        {core::AppError::AccessDenied(core::texts::testing::kAnyRefusal,
                                      "Owner privilege required for this operation"),
         "هذه العملية متاحة لحساب المدير فقط."},
        {core::AppError::AccessDenied(core::texts::testing::kAnyRefusal, "anything"),
         "هذه العملية متاحة لحساب المدير فقط."},
        {core::AppError::NegativeAmount(), "المبلغ لا يمكن أن يكون سالبًا."},
        {core::AppError::InvalidCredentials(), "اسم المستخدم أو رمز الدخول غير صحيح."},
        {core::AppError::Validation(core::texts::testing::kAnyWords, "الاسم مطلوب"), "الاسم مطلوب"},
        {core::AppError::Database(core::texts::testing::kAnyEngineWords, "disk I/O error"),
         "Database error: disk I/O error"},
        {core::AppError::SessionExpired(), "Session is invalid or has expired"},
        {core::AppError::ImportRejected(core::texts::testing::kAnyFileWords, "ملف غلط"), "ملف غلط"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::user_error_message(c.error), c.expected) << c.error.fmt();
    // Sizes are UTF-8 bytes, not letters: here 29 Arabic letters at 2 bytes, 5 spaces and a full
    // stop make 58 + 5 + 1 = 64.
    EXPECT_EQ(app::kAccessDeniedText.text().size(), 64u);
    EXPECT_EQ(app::kNegativeAmountText.text().size(), 54u);
    EXPECT_EQ(app::kInvalidCredentialsText.text().size(), 65u);
}

// An "HR_ERROR" command whose operation fails as its "kind" argument says.
auto demo_runner(app::Call& call) {
    auto kind = call.args().required<std::string>("kind");
    // Captures kind by value because the operation runs after demo_runner has returned, when its
    // local is gone.
    return [kind](db::Connection& conn, const auth::SessionUser& user) {
        // Inserted ahead of the throws, so a failing operation is counted as well.
        db::run(conn, "INSERT INTO audit_logs (user_id, action, entity) VALUES (?1, 'RAN', 'demo')",
                user.user_id);
        if (kind == "denied")
            throw core::AppError::AccessDenied(core::texts::testing::kAnyRefusal,
                                               "Owner privilege required for this operation");
        if (kind == "negative") throw core::AppError::NegativeAmount();
        if (kind == "validation")
            throw core::AppError::Validation(core::texts::testing::kAnyWords, "الفترة غلط");
        if (kind == "database")
            throw core::AppError::Database(core::texts::testing::kAnyEngineWords,
                                           "no such table: x");
        // Not an AppError, so it takes the rejection path instead of becoming an "HR_ERROR"
        // answer.
        if (kind == "panic") throw std::logic_error("bad state");
        return user.username;
    };
}

class Runner : public ::testing::Test {
protected:
    std::int64_t runs() {
        auto conn = h.state.db.lock();
        // With no value to read, -1 keeps a failed count distinct from zero runs.
        return db::query_value<std::int64_t>(*conn,
                                             "SELECT COUNT(*) FROM audit_logs WHERE action = 'RAN'")
            .value_or(-1);
    }
    test_support::RouterHarness h{{{"demo_runner",
                                    app::CallerCheck::body,
                                    {"HR_ERROR"},
                                    app::Runs::blocking,
                                    app::handler<&demo_runner>,
                                    &app::user_words_failure}}};
};

TEST_F(Runner, SessionFailureAnswersTheDisplayTextAndSkipsTheOperation) {
    const std::string expired = h.session("OWNER", 25h);
    for (const std::string& token : {expired, std::string("unknown"), std::string("")}) {
        // The kind is "ok", so only the session can make this call fail.
        const auto r = h.call("demo_runner", {{"sessionToken", token}, {"kind", "ok"}});
        // The code is AUTH_ERROR even though the command declares "HR_ERROR": that one covers the
        // operation's failures only.
        EXPECT_EQ(
            r.body,
            R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})");
    }
    EXPECT_EQ(runs(), 0);
}

TEST_F(Runner, EveryOperationFailureIsHrErrorWithTheUsersWords) {
    const std::string token = h.session("MANAGER");
    struct Case {
        const char* kind;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"ok", R"({"success":true,"data":"user1"})"},
        {"denied",
         R"({"success":false,"error":{"code":"HR_ERROR","message":"هذه العملية متاحة لحساب المدير فقط."}})"},
        {"negative",
         R"({"success":false,"error":{"code":"HR_ERROR","message":"المبلغ لا يمكن أن يكون سالبًا."}})"},
        {"validation", R"({"success":false,"error":{"code":"HR_ERROR","message":"الفترة غلط"}})"},
        {"database",
         R"({"success":false,"error":{"code":"HR_ERROR","message":"Database error: no such table: x"}})"},
    };
    for (const auto& c : cases) {
        const auto r = h.call("demo_runner", {{"sessionToken", token}, {"kind", c.kind}});
        EXPECT_FALSE(r.rejected) << c.kind;
        EXPECT_EQ(r.body, c.expected) << c.kind;
    }
    // One success and four failures: each left its row, so a throw does not undo the insert.
    EXPECT_EQ(runs(), 5);
}

TEST_F(Runner, ThrowingOperationRejectsAndTheNextCallStillRuns) {
    const std::string token = h.session("OWNER");
    const auto r = h.call("demo_runner", {{"sessionToken", token}, {"kind", "panic"}});
    EXPECT_TRUE(r.rejected);
    // rfind from position 0 can match only at the start, making this a prefix test; the rest of
    // the text is left open.
    EXPECT_EQ(r.body.rfind("Worker task failed: ", 0), 0u) << r.body;
    EXPECT_EQ(h.call("demo_runner", {{"sessionToken", token}, {"kind", "ok"}}).body,
              R"({"success":true,"data":"user1"})");
}

}  // namespace
