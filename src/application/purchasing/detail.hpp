#pragma once
// Steps that the purchasing services share: the screens they require, the audit row, and the
// way optional texts are stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace db {
class Connection;
class Statement;
}  // namespace db

namespace purchasing::detail {

inline constexpr std::string_view kSuppliersScreen = "SUPPLIERS";
inline constexpr std::string_view kPurchasesScreen = "PURCHASES";

// One audit row; `details` is written compact, its keys in the order given. Throws
// core::AppError::Database.
void insert_audit(db::Connection& conn, std::int64_t user_id, std::string_view action,
                  std::string_view entity, std::int64_t entity_id,
                  const nlohmann::ordered_json& details, std::string_view time);

// An absent text stays absent; a present one is trimmed (all blanks become the empty text).
std::optional<std::string> trimmed(const std::optional<std::string>& text);

// A nullable INTEGER column.
}  // namespace purchasing::detail
