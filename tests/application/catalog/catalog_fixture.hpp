#pragma once
// A fresh, fully migrated database file with an owner and two cashiers (one allowed the
// catalog screen, one not), and the structured log redirected into the test's folder.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "test_support/temp_dir.hpp"

namespace catalog_test {

inline auth::SessionUser make_user(std::int64_t id, auth::Role role, auth::ScreenSet screens) {
    auth::SessionUser u;
    u.user_id = id;
    u.username = "user" + std::to_string(id);
    u.full_name = "User " + std::to_string(id);
    u.role = role;
    u.screens = std::move(screens);
    return u;
}

class CatalogDb : public ::testing::Test {
protected:
    CatalogDb() {
        conn = connection::open_connection(dir.path() / "data.db");
        apply_migrations(*conn);
        owner = add_user("owner", auth::Role::Owner, {});
        clerk = add_user("clerk", auth::Role::Cashier, {"POS", "CATALOG"});
        cashier = add_user("cashier", auth::Role::Cashier, {"POS", "BAR"});
        log_base_ = raw_log_lines().size();
    }

    auth::SessionUser add_user(const std::string& name, auth::Role role, auth::ScreenSet screens) {
        db::run(*conn,
                "INSERT INTO users (username, full_name, role, pin_hash) VALUES (?1, ?2, ?3, 'x')",
                name, name, std::string(role.text()));
        auto u = make_user(conn->last_insert_rowid(), role, std::move(screens));
        u.username = name;
        return u;
    }

    std::int64_t count(const std::string& sql) {
        return db::query_value<std::int64_t>(*conn, sql).value_or(-1);
    }

    // The structured log lines written since the fixture was ready (the migrations log too).
    std::vector<nlohmann::json> log_lines() const {
        auto all = raw_log_lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(log_base_), all.end()};
    }

    // component, operation and details of every line, for exact comparison.
    std::vector<std::vector<std::string>> log_summary() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& l : log_lines()) {
            out.push_back({l["level"].get<std::string>(), l["component"].get<std::string>(),
                           l["operation"].get<std::string>(), l["details"].get<std::string>()});
        }
        return out;
    }

    std::vector<nlohmann::json> raw_log_lines() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(home.app_dir() / "devu_forensic.log");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    test_support::ScopedDataHome home;
    test_support::TempDir dir;
    std::unique_ptr<db::Connection> conn;
    auth::SessionUser owner, clerk, cashier;

private:
    std::size_t log_base_ = 0;
};

// The display text of the core::AppError that `f` throws, or "no error".
template <class F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.fmt();
    }
    return "no error";
}

template <class F>
core::AppError::Kind error_kind(F&& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error thrown";
    return core::AppError::Kind::Database;
}

inline const std::string SCREEN_DENIED =
    "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات».";
inline const std::string PRICE_TOO_HIGH =
    "السعر أكبر من المسموح (أقصى سعر 1,000,000 ج). غالباً اتكتب بأصفار زيادة.";

}  // namespace catalog_test
