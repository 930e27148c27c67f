#pragma once
// The audit row every business change writes inside its own transaction.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace db {
class Connection;
}  // namespace db

namespace helpers {

// One audit row: the actor, what was done to which entity (its id as text, usually decimal),
// the details as compact JSON and the command's time.
struct AuditEntry {
    std::int64_t user_id = 0;
    std::string_view action;
    std::string_view entity;
    std::string_view entity_id;
    std::string_view details;
    std::string_view time;
};

// Appends the row on the caller's transaction. Throws core::AppError::Database.
void insert_audit(db::Connection& conn, const AuditEntry& entry);

// The details text of an audit row: compact, keys in the order the object holds them (sorted
// for nlohmann::json, as given for ordered_json), and well-formed whatever text it quotes.
std::string compact_json(const nlohmann::ordered_json& details);
std::string compact_json(const nlohmann::json& details);

}  // namespace helpers
