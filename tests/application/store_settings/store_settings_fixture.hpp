/*
 * Gives the settings tests a migrated database, three users to act as, and direct SQL access to
 * the rows. The helpers go past the settings code, so a test can store values that code would
 * refuse and see exactly what was written.
 */
#pragma once
// The migrated file with one caller of each role, and small readers and writers of the
// settings rows for the store settings tests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "application/auth/session_user.hpp"
#include "support/fixture.hpp"

namespace store_settings_test {

// Equality covers the stamp too, so comparing two snapshots also reveals a rewrite with an
// unchanged value.
struct Row {
    std::string value;
    std::string updated_at;
    bool operator==(const Row&) const = default;
};

class SettingsDb : public test_support::MigratedFile {
protected:
    SettingsDb()
        : owner(caller_with_screens(add_user("owner", "OWNER"), {})),
          manager(caller_with_screens(add_user("manager", "MANAGER"), {})),
          cashier(caller_with_screens(add_user("cashier", "CASHIER"), {})) {}

    // An existing key is updated in place and keeps its position in the table, which matters where
    // the last row read decides the reported time.
    void put(const std::string& key, const std::string& value,
             const std::string& updated_at = "2025-01-01 00:00:00") {
        db::run(*conn,
                "INSERT INTO store_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                "updated_at = excluded.updated_at",
                key, value, updated_at);
    }

    // Empty when the key has no row, which differs from a row holding an empty text.
    std::optional<std::string> value_of(const std::string& key) {
        return db::query_value<std::string>(*conn,
                                            "SELECT value FROM store_settings WHERE key = ?1", key);
    }

    // Every settings row by key.
    std::map<std::string, Row> rows() {
        std::map<std::string, Row> out;
        auto st = conn->prepare("SELECT key, value, updated_at FROM store_settings");
        while (st.step()) out[st.get_text(0)] = Row{st.get_text(1), st.get_text(2)};
        return out;
    }

    auth::SessionUser owner, manager, cashier;
};

}  // namespace store_settings_test
