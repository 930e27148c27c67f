/*
 * Walks the menu file category by category and writes it into the catalog tables. A category's row
 * is settled first, because its id is the key under which its products are found or added, and
 * each product's sizes follow once the product has an id. The stored products are read once before
 * the first write, and every step adds to one shared set of counts. The ids touched on the way are
 * collected, so that the optional archiving at the end can switch off the remaining rows.
 */
#include "application/menu_import/import.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/audit.hpp"
#include "application/common/helpers.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace menu_import {

namespace {

// The group a product's sizes live in: exactly one option must be picked.
constexpr std::string_view kSizeGroup = "الحجم";

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    return helpers::trimmed_non_empty(text);
}

// Matches on the exact name, which the caller has already trimmed. The lookup doesn't filter on
// is_active, so an archived category of that name is brought back under its old id instead of
// being added twice. Either way the row takes the file's position.
std::int64_t upsert_category(db::Connection& conn, const std::string& name, std::int64_t position,
                             MenuImportResultDto& counts) {
    if (const auto id = db::query_value<std::int64_t>(
            conn, "SELECT id FROM categories WHERE name = ?1", name)) {
        db::run(conn,
                "UPDATE categories SET sort_order = ?1, is_active = 1, is_available_online = 1 "
                "WHERE id = ?2",
                position, *id);
        ++counts.categories_updated;
        return *id;
    }
    db::run(conn,
            "INSERT INTO categories (name, sort_order, is_active, is_available_online) VALUES (?1, "
            "?2, 1, 1)",
            name, position);
    ++counts.categories_created;
    // Has to be read before any other insert on this connection, which would replace the value.
    return conn.last_insert_rowid();
}

struct SizeOption {
    std::int64_t id = 0;
    std::string name;
};

// Reaches the options through the product's link, so it must run before write_sizes deletes that
// link. If several linked groups carry the size name, their options come back as one list.
std::vector<SizeOption> size_options(db::Connection& conn, std::int64_t product_id) {
    std::vector<SizeOption> out;
    auto st = conn.cached(
        "SELECT o.id, o.name FROM modifier_options o JOIN modifier_groups g ON g.id = o.group_id "
        "JOIN product_modifier_links l ON l.group_id = g.id WHERE l.product_id = ?1 AND g.name = "
        "?2 ORDER BY o.id");
    st.bind_all(product_id, kSizeGroup);
    while (st.step()) out.push_back({st.get_int(0), st.get_text(1)});
    return out;
}

// The result points into the given vector and holds only while that vector lives unchanged. Names
// are compared exactly, so callers pass them trimmed.
const SizeOption* option_named(const std::vector<SizeOption>& options, std::string_view name) {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const SizeOption& o) { return o.name == name; });
    return it == options.end() ? nullptr : &*it;
}

// Unchanged sizes keep their group and options with new deltas; otherwise the product gets a
// group of its own with all its sizes, each carrying over the recipe lines of the old option
// of its name.
void write_sizes(db::Connection& conn, std::int64_t product_id, const MenuImportProduct& p,
                 std::int64_t base_price) {
    const auto loaded = size_options(conn, product_id);
    // Equal counts plus a match for each file name; order and prices play no part. Stored "S, L"
    // against "L, S" in the file is unchanged, while "S, M" or "S, M, L" is not.
    const bool unchanged =
        !p.sizes.empty() && loaded.size() == p.sizes.size() &&
        std::all_of(p.sizes.begin(), p.sizes.end(), [&](const MenuImportSize& s) {
            return option_named(loaded, helpers::trim_white_space(s.name)) != nullptr;
        });
    // Updating in place keeps the option ids, and with them the recipe lines that refer to those
    // ids.
    if (unchanged) {
        for (const auto& s : p.sizes) {
            db::run(conn, "UPDATE modifier_options SET price_delta_cents = ?1 WHERE id = ?2",
                    s.price_cents - base_price,
                    option_named(loaded, helpers::trim_white_space(s.name))->id);
        }
        return;
    }
    // Only the link goes. The old group and its options stay as rows, so another product linked to
    // the same group keeps its sizes, and the recipe lines of the old options can still be copied
    // below.
    db::run(conn,
            "DELETE FROM product_modifier_links WHERE product_id = ?1 AND group_id IN (SELECT id "
            "FROM modifier_groups WHERE name = ?2)",
            product_id, kSizeGroup);
    // A product whose file entry has no sizes ends here, without a size group.
    if (p.sizes.empty()) return;
    db::run(conn,
            "INSERT INTO modifier_groups (name, is_required, allow_multiple) VALUES (?1, 1, 0)",
            kSizeGroup);
    // Kept in a variable because the option inserts below move the last rowid on.
    const std::int64_t group = conn.last_insert_rowid();
    for (const auto& s : p.sizes) {
        const std::string name(helpers::trim_white_space(s.name));
        db::run(conn,
                "INSERT INTO modifier_options (group_id, name, price_delta_cents) VALUES (?1, ?2, "
                "?3)",
                group, name, s.price_cents - base_price);
        const std::int64_t option = conn.last_insert_rowid();
        // Only active recipe lines are copied. A size whose name the product didn't have before
        // starts with none.
        if (const auto* old = option_named(loaded, name)) {
            db::run(conn,
                    "INSERT INTO modifier_option_recipes (modifier_option_id, raw_material_id, "
                    "quantity_milli, is_active, created_at) SELECT ?1, raw_material_id, "
                    "quantity_milli, 1, datetime('now') FROM modifier_option_recipes WHERE "
                    "modifier_option_id = ?2 AND is_active = 1 ON CONFLICT (modifier_option_id, "
                    "raw_material_id) DO NOTHING",
                    option, old->id);
        }
    }
    db::run(conn, "INSERT INTO product_modifier_links (product_id, group_id) VALUES (?1, ?2)",
            product_id, group);
}

struct StoredProduct {
    std::int64_t id = 0;
    std::optional<std::string> barcode;
};

// The stored products by category and exact name, read once: of several, an active one first,
// then the oldest. A product the import adds is never looked up again (names are unique in a
// category of the file), so the map needs no update.
class StoredProducts {
public:
    explicit StoredProducts(db::Connection& conn) {
        auto st = conn.cached(
            "SELECT id, category_id, name, barcode FROM products "
            "ORDER BY is_active DESC, id");
        while (st.step()) {
            // try_emplace keeps the first row of a key and ignores later ones, so the ORDER BY
            // decides: with ids 4 (inactive), 9 and 12 (both active) under one name, 9 is kept.
            by_name_.try_emplace(
                {st.get_int(1), st.get_text(2)},
                StoredProduct{st.get_int(0),
                              st.is_null(3) ? std::nullopt : std::optional(st.get_text(3))});
        }
    }
    // The pointer stays valid as long as this object, since the map isn't changed after
    // construction.
    const StoredProduct* find(std::int64_t category_id, const std::string& name) const {
        const auto it = by_name_.find({category_id, name});
        return it == by_name_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::pair<std::int64_t, std::string>, StoredProduct> by_name_;
};

// Looks only within the given category: a product stored under another category isn't matched, and
// the file's entry becomes a new row.
std::int64_t upsert_product(db::Connection& conn, const StoredProducts& stored,
                            std::int64_t category_id, const MenuImportProduct& p,
                            MenuImportResultDto& counts) {
    const std::string name(helpers::trim_white_space(p.name));
    std::int64_t base_price = p.price_cents.value_or(0);
    // With sizes, the cheapest one sets the base price and the product's own price is ignored.
    // Sizes at 4500, 3000 and 6000 give a base of 3000 and deltas of 1500, 0 and 3000, so no delta
    // is negative.
    if (!p.sizes.empty()) {
        base_price =
            std::min_element(p.sizes.begin(), p.sizes.end(), [](const auto& a, const auto& b) {
                return a.price_cents < b.price_cents;
            })->price_cents;
    }
    const auto description = trimmed(p.description);
    const auto image = trimmed(p.image_url);

    std::int64_t id = 0;
    if (const auto* found = stored.find(category_id, name)) {
        id = found->id;
        const auto& barcode = found->barcode;
        // A missing description clears the stored one, while a missing image or inventory flag
        // leaves the stored value through COALESCE. Barcode, cost and stock aren't touched; the
        // stored barcode is passed on so that the rebuilt search token still takes it into
        // account.
        db::run(conn,
                "UPDATE products SET selling_price_cents = ?1, online_description = ?2, "
                "online_image_url = COALESCE(?3, online_image_url), is_active = 1, "
                "is_available_online = ?4, track_inventory = COALESCE(?5, track_inventory), "
                "search_token = ?6 WHERE id = ?7",
                base_price, description, image, p.available_online, p.track_inventory,
                helpers::search_token(
                    name, barcode ? std::optional<std::string_view>(*barcode) : std::nullopt),
                id);
        ++counts.products_updated;
    } else {
        // A new product starts without barcode, cost or stock, and tracks inventory only if the
        // file says so.
        db::run(conn,
                "INSERT INTO products (category_id, name, barcode, cost_price_cents, "
                "selling_price_cents, stock, track_inventory, is_active, is_available_online, "
                "online_description, online_image_url, search_token) VALUES (?1, ?2, NULL, 0, ?3, "
                "0, ?4, 1, ?5, ?6, ?7, ?8)",
                category_id, name, base_price, p.track_inventory.value_or(false),
                p.available_online, description, image, helpers::search_token(name));
        id = conn.last_insert_rowid();
        ++counts.products_created;
    }
    write_sizes(conn, id, p, base_price);
    return id;
}

// Archives the rows that are active or online and not kept; the ids go in as one JSON array.
std::uint32_t archive_missing(db::Connection& conn, std::string_view archive_sql,
                              const std::vector<std::int64_t>& keep) {
    // A single parameter carries the ids however many there are. An empty list becomes "[]", and
    // NOT IN an empty set is true, so every active or online row would be archived.
    return static_cast<std::uint32_t>(db::run(conn, archive_sql, nlohmann::json(keep).dump()));
}

// The test on the two flags leaves out rows that are already archived, so the count covers only
// rows that really change.
constexpr std::string_view kArchiveProducts =
    "UPDATE products SET is_active = 0, is_available_online = 0 WHERE (is_active = 1 OR "
    "is_available_online = 1) AND id NOT IN (SELECT value FROM json_each(?1))";
constexpr std::string_view kArchiveCategories =
    "UPDATE categories SET is_active = 0, is_available_online = 0 WHERE (is_active = 1 OR "
    "is_available_online = 1) AND id NOT IN (SELECT value FROM json_each(?1))";

}  // namespace

MenuImportResultDto import_menu(db::Connection& conn, const MenuImportFile& file,
                                bool replace_existing, const auth::SessionUser& user) {
    // Access and file are checked before the transaction opens, so a refused import never takes
    // the write lock.
    permissions::require_screen(user, "CATALOG");
    validate_menu_file(file);
    db::Transaction tx(conn);
    // Read inside the transaction, so that no other connection can change the products between
    // this snapshot and the writes based on it.
    const StoredProducts stored(conn);
    MenuImportResultDto counts;
    std::vector<std::int64_t> categories, products;
    std::int64_t position = 0;
    for (const auto& c : file.categories) {
        const std::string name(helpers::trim_white_space(c.name));
        // Positions follow the file's order and start at 1.
        const auto category = upsert_category(conn, name, ++position, counts);
        categories.push_back(category);
        for (const auto& p : c.products)
            products.push_back(upsert_product(conn, stored, category, p, counts));
    }
    // Must come after the loop, when both id lists are complete. The products of a category
    // missing from the file are missing from the list too, so they are archived with it. Without
    // the flag both archived counts stay 0.
    if (replace_existing) {
        counts.products_archived = archive_missing(conn, kArchiveProducts, products);
        counts.categories_archived = archive_missing(conn, kArchiveCategories, categories);
    }
    const nlohmann::json details{{"replaceExisting", replace_existing},
                                 {"result",
                                  {{"categoriesArchived", counts.categories_archived},
                                   {"categoriesCreated", counts.categories_created},
                                   {"categoriesUpdated", counts.categories_updated},
                                   {"productsArchived", counts.products_archived},
                                   {"productsCreated", counts.products_created},
                                   {"productsUpdated", counts.products_updated}}}};
    const auto text = helpers::compact_json(details);
    // Written before the commit, so the audit entry and the catalog changes are stored together or
    // not at all.
    helpers::insert_audit(
        conn, {user.user_id, "MENU_IMPORTED", "catalog", "menu", text, time_text::now_utc_sql()});
    tx.commit();
    return counts;
}

}  // namespace menu_import
