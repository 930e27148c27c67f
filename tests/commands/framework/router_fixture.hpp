/*
 * Runs commands through an app::Router on a fresh database and turns its callback answers into
 * return values. Both call methods give the router a callback that fills a promise, then block in
 * wait() until the answer or the time limit. session() writes to the database the router was
 * given, so a test makes its tokens first and then sends them as arguments.
 */
#pragma once
// A router over a fresh, migrated database in a temporary data folder, answering calls
// synchronously for the test.

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/sessions.hpp"
#include "infrastructure/persistence/bootstrap.hpp"
#include "commands/framework/command_table.hpp"
#include "commands/framework/router.hpp"
#include "test_support/temp_dir.hpp"

namespace test_main {

inline app::DbHandle open_fresh_database() {
    auto conn = init_database();
    if (!conn) throw std::runtime_error(conn.error());
    return app::DbHandle(std::move(*conn));
}

class RouterHarness {
public:
    // Members are built in the order they are declared: home before state, so that the folder is
    // there when the database opens, and router after the state, display and runtime it is handed.
    // Reordering them breaks this.
    explicit RouterHarness(std::vector<app::CommandRow> rows = app::command_table())
        : state{open_fresh_database()},
          router(std::move(rows), app::Shared{state, display, runtime, nullptr}) {}

    platform::InvokeResult call(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
        std::promise<platform::InvokeResult> answer;
        auto future = answer.get_future();
        router.invoke(std::string(name), std::move(args),
                      [&answer](platform::InvokeResult r) { answer.set_value(std::move(r)); });
        return wait(future);
    }

    platform::InvokeResult call_text(std::string_view name, std::string_view args_text) {
        std::promise<platform::InvokeResult> answer;
        auto future = answer.get_future();
        router.invoke_text(std::string(name), args_text,
                           [&answer](platform::InvokeResult r) { answer.set_value(std::move(r)); });
        return wait(future);
    }

    // A new user of the role with a session opened `age` ago (sessions last 24 hours).
    std::string session(std::string_view role, std::chrono::seconds age = std::chrono::seconds{0}) {
        auto conn = state.db.lock();
        const std::string username = "user" + std::to_string(++users_);
        db::run(*conn, "INSERT INTO users (username, full_name, role, pin_hash) VALUES (?1, ?2, ?3, 'x')",
                username, username, role);
        // The row id must be read before another insert on this connection. An age of 25h gives a
        // session that ran out an hour ago.
        return auth::issue_session(*conn, conn->last_insert_rowid(),
                                   auth::SystemClock::now() - age);
    }

    static platform::InvokeResult wait(std::future<platform::InvokeResult>& future) {
        // Bounds the wait, so a lost answer fails the test instead of hanging it.
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the call was not answered";
            return {true, "<no answer>"};
        }
        return future.get();
    }

    test_support::ScopedDataHome home;
    app::AppState state;
    app::BarDisplay display;
    app::Runtime runtime;
    app::Router router;

private:
    int users_ = 0;
};

}  // namespace test_main
