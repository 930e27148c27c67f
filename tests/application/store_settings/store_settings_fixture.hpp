#pragma once
// A fresh, fully migrated database file with one user of each role, and small readers of the
// settings rows for the store settings tests.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/migration.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "test_support/temp_dir.hpp"

namespace store_settings_test {

struct Row {
    std::string value;
    std::string updated_at;
    bool operator==(const Row&) const = default;
};

class SettingsDb : public ::testing::Test {
protected:
    SettingsDb() {
        conn = connection::open_connection(dir.path() / "data.db");
        apply_migrations(*conn);
        owner = add_user("owner", auth::Role::Owner);
        manager = add_user("manager", auth::Role::Manager);
        cashier = add_user("cashier", auth::Role::Cashier);
    }

    auth::SessionUser add_user(const std::string& name, auth::Role role) {
        db::run(*conn,
                "INSERT INTO users (username, full_name, role, pin_hash) VALUES (?1, ?2, ?3, 'x')",
                name, name + " full", std::string(role.text()));
        auth::SessionUser u;
        u.user_id = conn->last_insert_rowid();
        u.username = name;
        u.full_name = name + " full";
        u.role = role;
        return u;
    }

    void put(const std::string& key, const std::string& value,
             const std::string& updated_at = "2025-01-01 00:00:00") {
        db::run(*conn,
                "INSERT INTO store_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                "updated_at = excluded.updated_at",
                key, value, updated_at);
    }

    std::optional<std::string> value_of(const std::string& key) {
        return db::query_value<std::string>(*conn, "SELECT value FROM store_settings WHERE key = ?1",
                                            key);
    }

    // Every settings row by key.
    std::map<std::string, Row> rows() {
        std::map<std::string, Row> out;
        auto st = conn->prepare("SELECT key, value, updated_at FROM store_settings");
        while (st.step()) out[st.get_text(0)] = Row{st.get_text(1), st.get_text(2)};
        return out;
    }

    std::int64_t count(const std::string& sql) {
        return db::query_value<std::int64_t>(*conn, sql).value_or(-1);
    }

    test_support::TempDir dir;
    std::unique_ptr<db::Connection> conn;
    auth::SessionUser owner, manager, cashier;
};

}  // namespace store_settings_test
