#pragma once
// Steps that several catalog files share and no other code calls: the checks every catalog
// write makes (screen, price cap, picture address) and the reading of a product row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/catalog/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Statement;
}  // namespace db

namespace catalog {

// rules.cpp

// An owner passes; anyone else needs the "CATALOG" screen. Throws core::AppError::AccessDenied.
void require_catalog_screen(const auth::SessionUser& user);

// Throws core::AppError::Validation with the price text when the price is above one million.
void check_price_cap(std::int64_t cents);

// A modifier option's price: never negative (core::AppError::NegativeAmount), then the cap.
void check_option_price(std::int64_t cents);

// The online menu shows pictures only over an encrypted link: a given address must start with
// "https://" (any letter case) and name something after it. Throws core::AppError::Validation.
void check_image_url(const std::optional<std::string>& url);

// product_read.cpp

// The select list and joins that every product read starts with; a WHERE and ORDER follow.
inline constexpr std::string_view kProductRowSelect =
    "SELECT p.id, p.category_id, c.name, p.name, p.barcode, p.cost_price_cents, "
    "p.selling_price_cents, p.stock, p.track_inventory, p.is_active, p.is_available_online, "
    "p.online_description, p.online_image_url, p.search_token "
    "FROM products p JOIN categories c ON c.id = p.category_id ";

// The fourteen columns of kProductRowSelect as a ProductDto. Throws core::AppError::Database
// when a column breaks the reading rules.
ProductDto map_product_row(const db::Statement& row);

}  // namespace catalog
