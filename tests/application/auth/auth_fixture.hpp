#pragma once
// A fresh, fully migrated database file with the structured log redirected into the test's
// folder, and helpers to add staff and sessions. PIN hashes use a low bcrypt cost so the
// tests stay quick; the cost itself is checked once in auth_pin_test.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/pin.hpp"
#include "application/auth/token.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "test_support/temp_dir.hpp"

namespace auth_test {

inline constexpr int kTestCost = 4;

// The display text of what `f` throws; fails the test when it throws nothing.
template <class F>
core::AppError thrown(F&& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e;
    }
    ADD_FAILURE() << "expected an core::AppError";
    return core::AppError::Validation("<nothing thrown>");
}

class AuthDb : public ::testing::Test {
protected:
    AuthDb() {
        conn = connection::open_connection(dir.path() / "data.db");
        apply_migrations(*conn);
    }

    std::int64_t add_user(const std::string& username, const std::string& role,
                          const std::string& pin, bool active = true) {
        db::run(*conn,
                "INSERT INTO users (username, full_name, role, pin_hash, is_active) "
                "VALUES (?1, ?2, ?3, ?4, ?5)",
                username, "Full " + username, role, auth::hash_pin(pin, kTestCost),
                std::int64_t{active ? 1 : 0});
        return conn->last_insert_rowid();
    }

    // A session row as login writes it, with the expiry text given; returns the token.
    std::string add_session(std::int64_t user_id, const std::string& expires_at,
                            bool revoked = false) {
        const std::string token = auth::new_session_token();
        db::run(*conn,
                "INSERT INTO user_sessions (token, user_id, expires_at, is_revoked) "
                "VALUES (?1, ?2, ?3, ?4)",
                auth::token_digest(token), user_id, expires_at, std::int64_t{revoked ? 1 : 0});
        return token;
    }

    std::int64_t count(const std::string& sql) {
        return db::query_value<std::int64_t>(*conn, sql).value_or(-1);
    }

    test_support::ScopedDataHome home;
    test_support::TempDir dir;
    std::unique_ptr<db::Connection> conn;
};

}  // namespace auth_test
