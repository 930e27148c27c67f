#pragma once
// The product lists of the counter and catalog screens, and the counter's search by name or
// barcode. Read only.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "application/catalog/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

// Every product, or those of one category, optionally only the active ones; by id, no limit.
std::vector<ProductDto> list_products(db::Connection& conn, std::optional<std::int64_t> category_id,
                                      bool active_only);

// Active products whose search token contains the normalised query, or whose barcode equals
// the trimmed query; at most 50 by id. A blank query lists every active product.
std::vector<ProductDto> search_products(db::Connection& conn, std::string_view query);

}  // namespace catalog
