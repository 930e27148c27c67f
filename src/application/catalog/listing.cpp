#include "application/catalog/listing.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/catalog/detail.hpp"
#include "application/common/helpers.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

namespace {

// The counter sends a search after every pause in typing; fifty rows fill its grid.
constexpr std::size_t kSearchLimit = 50;

std::vector<ProductDto> read_all(db::Statement& st) {
    std::vector<ProductDto> out;
    while (st.step()) out.push_back(map_product_row(st));
    return out;
}

const std::string& listing_sql(bool by_category, bool active_only) {
    static const std::string base(kProductRowSelect);
    static const std::string all = base + "ORDER BY p.id ASC";
    static const std::string active = base + "WHERE p.is_active = 1 ORDER BY p.id ASC";
    static const std::string category = base + "WHERE p.category_id = ?1 ORDER BY p.id ASC";
    static const std::string category_active =
        base + "WHERE p.category_id = ?1 AND p.is_active = 1 ORDER BY p.id ASC";
    if (by_category) return active_only ? category_active : category;
    return active_only ? active : all;
}

}  // namespace

std::vector<ProductDto> list_products(db::Connection& conn, std::optional<std::int64_t> category_id,
                                      bool active_only) {
    auto st = conn.cached(listing_sql(category_id.has_value(), active_only));
    if (category_id) st.bind(1, *category_id);
    return read_all(st);
}

std::vector<ProductDto> search_products(db::Connection& conn, std::string_view query) {
    // The key is built the way the stored token's name part is, so letter forms, case and
    // surrounding blanks never decide a match.
    const std::string key = helpers::search_token(query);
    if (key.empty()) return list_products(conn, std::nullopt, true);
    static const std::string sql =
        std::string(kProductRowSelect) +
        "WHERE p.is_active = 1 AND (p.search_token LIKE ?1 OR p.barcode = ?2) "
        "ORDER BY p.id ASC LIMIT " +
        std::to_string(kSearchLimit);
    auto st = conn.cached(sql);
    st.bind(1, "%" + key + "%");
    st.bind(2, helpers::trim_white_space(query));
    return read_all(st);
}

}  // namespace catalog
