#pragma once
// The carts put aside at the counter, kept as the one list the POS screen sends, so that they
// survive a restart and every till of the installation sees the same ones. The list is stored
// and answered exactly as sent; nothing here looks inside it beyond its being a JSON array and
// the quantities of its carts' lines.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace held_orders {

// The largest list stored, in bytes.
inline constexpr std::size_t kMaxPayloadBytes = 2 * 1024 * 1024;

// The refusal of a list one of whose carts holds a line ("cart": [{"quantity": n}, …]) with a
// quantity past a sale line's bound (bounds::kLineQuantity), which a resumed cart would carry
// into the sale; nothing for any other text (the save refuses what is no list in its words).
std::optional<core::AppError> line_quantity_fault(std::string_view payload_json);

// Replaces the stored list (last save wins), in one statement. Throws core::AppError::AccessDenied
// without the "POS" screen, Validation (too large, not a JSON array), Database.
void save_held_orders(db::Connection& conn, std::string_view payload_json,
                      const auth::SessionUser& user);

// The stored list byte for byte, or "[]" before the first save. Throws
// core::AppError::AccessDenied without the "POS" screen, Database.
std::string load_held_orders(db::Connection& conn, const auth::SessionUser& user);

}  // namespace held_orders
