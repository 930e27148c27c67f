#include "application/common/audit.hpp"

#include <nlohmann/json.hpp>

#include "infrastructure/persistence/sqlite.hpp"

namespace helpers {

void insert_audit(db::Connection& conn, const AuditEntry& entry) {
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            entry.user_id, entry.action, entry.entity, entry.entity_id, entry.details, entry.time);
}

// A broken UTF-8 sequence is replaced rather than refused, so the stored details stay readable
// JSON whatever the texts they quote.
std::string compact_json(const nlohmann::ordered_json& details) {
    return details.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string compact_json(const nlohmann::json& details) {
    return details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace helpers
