/*
 * Creates products, edits them and switches them on or off. A create or edit runs the shared
 * checks, builds the search token from the trimmed name and the barcode, and then writes in one
 * transaction. An edit that changes the stock also writes an inventory movement and an audit row
 * in that transaction, so the three are stored together or not at all. Log lines follow the
 * commit.
 */
#include "application/catalog/products.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/catalog/detail.hpp"
#include "application/catalog/product_read.hpp"
#include "application/catalog/texts.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/inventory/movements.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

namespace {

constexpr std::string_view kComponent = "ProductService";

// Filled by position as selling, cost, stock. All three have the same type, so swapped arguments
// would compile and be checked against the wrong bounds.
struct PriceFields {
    std::int64_t selling;
    std::int64_t cost;
    std::int64_t stock;
};

// The checks of both product writes, in the order the user should hear about them, `caps` in
// the place of the price caps (an edit holds them against the stored product). Returns the
// trimmed name.
std::string validate_product(std::string_view raw_name, PriceFields p,
                             const std::optional<std::string>& image_url,
                             const std::function<void()>& caps) {
    std::string name(helpers::trim_white_space(raw_name));
    if (name.empty()) throw core::AppError::Database(core::texts::catalog::kProductNameRequired);
    // The selling price must be at least 1 cent, while cost and stock may be 0: selling 1, cost 0,
    // stock 0 passes, selling 0 does not. Both cases raise the same error.
    if (p.selling < 1 || p.cost < 0 || p.stock < 0) throw core::AppError::NegativeAmount();
    caps();
    check_image_url(image_url);
    return name;
}

// The token depends on both the name and the barcode, so a write that changes either has to store
// a new one; otherwise the product search would keep matching the old text.
std::string token_for(const std::string& name, const std::optional<std::string>& barcode) {
    return barcode ? helpers::search_token(name, std::string_view(*barcode))
                   : helpers::search_token(name);
}

// Takes the transaction rather than a connection, which ties the audit row to the stock change it
// describes. A change from 10 to 7 is stored with the details {"after":7,"before":10}.
void insert_stock_edit_audit(db::Transaction& tx, const auth::SessionUser& user,
                             std::int64_t product_id, std::int64_t before, std::int64_t after,
                             const std::string& time) {
    // nlohmann::json keeps object keys sorted, which is the order audit details are stored in.
    const nlohmann::json details = {{"after", after}, {"before", before}};
    db::run(tx.conn(),
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            user.user_id, "STOCK_EDITED", "product", std::to_string(product_id), details.dump(),
            time);
}

// Existence only: an inactive category counts.
bool category_exists(db::Connection& conn, std::int64_t category_id) {
    auto st = conn.cached("SELECT EXISTS(SELECT 1 FROM categories WHERE id = ?1)");
    st.bind(1, category_id);
    if (!st.step()) throw core::AppError::Database(core::texts::catalog::kNoRows);
    return db::column_int64(st, 0) != 0;
}

// Inserts the row and reads it back before COMMIT, so a failed read-back stores nothing and a
// retry cannot leave a duplicate.
ProductDto create_product_tx(db::Connection& conn, const CreateProductDto& input,
                             const std::string& name, const std::string& search_token) {
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO products (category_id, name, barcode, cost_price_cents, "
            "selling_price_cents, stock, track_inventory, is_active, is_available_online, "
            "online_description, online_image_url, search_token) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9, ?10, ?11)",
            input.category_id, name, input.barcode, input.cost_price_cents,
            input.selling_price_cents, input.stock, input.track_inventory.value_or(true),
            input.is_available_online.value_or(false), input.online_description,
            input.online_image_url, search_token);
    // The id is taken right after the insert, on the same connection. Reading the row back
    // supplies what the input lacks, such as the category name, and the defaults as they were
    // stored.
    ProductDto created = get_product(conn, conn.last_insert_rowid());
    tx.commit();
    return created;
}

void update_product_tx(db::Connection& conn, const UpdateProductDto& input, const std::string& name,
                       const std::string& search_token, const auth::SessionUser& user) {
    db::Transaction tx(conn);
    // Read under the write lock: the ledger delta is measured against the stock at the moment
    // of the edit, not against what the form showed.
    std::optional<std::int64_t> old_stock;
    {
        // The block ends this read before the UPDATE below touches the same row.
        auto st = conn.cached("SELECT stock FROM products WHERE id = ?1");
        st.bind(1, input.id);
        // An unknown id leaves the old stock empty; the UPDATE then matches no row and the
        // function throws before any movement is recorded.
        if (st.step()) old_stock = db::column_int64(st, 0);
    }
    const int changed = db::run(
        conn,
        "UPDATE products SET category_id = ?1, name = ?2, barcode = ?3, cost_price_cents = ?4, "
        "selling_price_cents = ?5, stock = ?6, track_inventory = ?7, is_active = ?8, "
        "is_available_online = ?9, online_description = ?10, online_image_url = ?11, "
        "search_token = ?12 WHERE id = ?13",
        input.category_id, name, input.barcode, input.cost_price_cents, input.selling_price_cents,
        input.stock, input.track_inventory, input.is_active, input.is_available_online,
        input.online_description, input.online_image_url, search_token, input.id);
    if (changed == 0) throw core::AppError::Database(core::texts::catalog::kProductNotFound);
    // Saving the form with the stock untouched writes neither a movement nor an audit row. With 10
    // stored and 7 sent, both records get the pair 10 and 7.
    if (old_stock && *old_stock != input.stock) {
        // One time text serves both records, so the movement and its audit row carry the same
        // moment and can be matched.
        const std::string now = time_text::now_utc_sql();
        inventory::record_product_edit(tx, input.id, *old_stock, input.stock,
                                       input.cost_price_cents, user.user_id, now);
        insert_stock_edit_audit(tx, user, input.id, *old_stock, input.stock, now);
    }
    tx.commit();
}

void set_product_active_tx(db::Connection& conn, std::int64_t product_id, bool is_active) {
    db::Transaction tx(conn);
    const int changed =
        db::run(conn, "UPDATE products SET is_active = ?1 WHERE id = ?2", is_active, product_id);
    // Setting the state a product already has still counts as one changed row, so this error means
    // an unknown id only.
    if (changed == 0) throw core::AppError::Database(core::texts::catalog::kProductNotFound);
    tx.commit();
}

}  // namespace

ProductDto create_product(db::Connection& conn, const CreateProductDto& input,
                          const auth::SessionUser& user) {
    require_catalog_screen(user);
    // The callback runs after the sign checks and before the picture address check. A new product
    // has no stored values to compare with, so both prices meet the fixed cap here.
    const std::string name = validate_product(
        input.name, {input.selling_price_cents, input.cost_price_cents, input.stock},
        input.online_image_url, [&] {
            check_price_cap(input.selling_price_cents);
            check_price_cap(input.cost_price_cents);
        });
    // Looked up before the insert so that the user gets an error naming the category instead of a
    // database failure.
    if (!category_exists(conn, input.category_id)) {
        throw core::AppError::CategoryInactive(input.category_id);
    }
    const std::string token = token_for(name, input.barcode);
    ProductDto created = create_product_tx(conn, input, name, token);
    forensic_log::log_event("INFO", kComponent, "create", std::nullopt,
                            fmt::format("Created product: {} (ID {})", name, created.id));
    return created;
}

void update_product(db::Connection& conn, const UpdateProductDto& input,
                    const auth::SessionUser& user) {
    require_catalog_screen(user);
    const std::string name = validate_product(
        input.name, {input.selling_price_cents, input.cost_price_cents, input.stock},
        input.online_image_url, [&] {
            // A value sent back as stored, or moved toward its bound, passes; the rest keep
            // the bounds (the caps among them).
            kept::hold(conn, input, input.id);
        });
    // Rebuilt on every edit from the trimmed name, the same text that goes into the row.
    const std::string token = token_for(name, input.barcode);
    update_product_tx(conn, input, name, token, user);
    forensic_log::log_event("INFO", kComponent, "update", std::nullopt,
                            fmt::format("Updated product ID {}", input.id));
}

// Changes the active flag alone. The stock stays as it is, so no movement or audit row is written;
// the log line is the only trace.
void set_product_active(db::Connection& conn, std::int64_t product_id, bool is_active,
                        const auth::SessionUser& user) {
    require_catalog_screen(user);
    set_product_active_tx(conn, product_id, is_active);
    forensic_log::log_event("INFO", kComponent, "set_active", std::nullopt,
                            fmt::format("Set active={} for product ID {}", is_active, product_id));
}

}  // namespace catalog
