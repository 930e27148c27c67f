/*
 * Writes audit rows and trims optional texts for the purchasing code. Neither step opens a
 * transaction, so an audit row belongs to whatever transaction the caller holds.
 */
#include "application/purchasing/detail.hpp"

#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchasing::detail {

void insert_audit(db::Connection& conn, std::int64_t user_id, std::string_view action,
                  std::string_view entity, std::int64_t entity_id,
                  const nlohmann::ordered_json& details, std::string_view time) {
    std::string text;
    try {
        // dump throws on text that is not valid UTF-8; as it runs before the INSERT, such details
        // leave no row behind.
        text = details.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            user_id, action, entity, std::to_string(entity_id), text, time);
}

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string(helpers::trim_white_space(*text));
}

}  // namespace purchasing::detail
