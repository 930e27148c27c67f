/*
 * Lists, creates, edits and removes the rows of the categories table. A write first checks the
 * user's catalog right, then validates its input, then hands the values to a small helper that
 * runs one statement in its own transaction. The log line comes last, after the commit, so a write
 * that throws leaves no log line claiming success. Removal has two outcomes, chosen by counting
 * the products that refer to the category: with none the row is deleted, otherwise it is only
 * switched off.
 */
#include "application/catalog/categories.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/catalog/detail.hpp"
#include "application/catalog/texts.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

namespace {

constexpr std::string_view kComponent = "CategoryService";

// A name of blanks only trims to nothing and is refused with a Database error, the kind
// products.cpp also uses for a missing product name. Create and update both store the trimmed
// result, never the text as typed.
std::string trimmed_category_name(std::string_view name) {
    std::string trimmed(helpers::trim_white_space(name));
    if (trimmed.empty())
        throw core::AppError::Database(core::texts::catalog::kCategoryNameRequired);
    return trimmed;
}

std::int64_t create_category_tx(db::Connection& conn, const std::string& name,
                                std::int32_t sort_order, bool is_available_online) {
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO categories (name, sort_order, is_active, is_available_online) "
            "VALUES (?1, ?2, 1, ?3)",
            name, sort_order, is_available_online);
    // SQLite keeps the last row id per connection, so it has to be read before another insert runs
    // on this one.
    const std::int64_t id = conn.last_insert_rowid();
    tx.commit();
    return id;
}

void update_category_tx(db::Connection& conn, const std::string& name, std::int64_t id,
                        std::int32_t sort_order, bool is_active, bool is_available_online) {
    db::Transaction tx(conn);
    // SQLite counts the rows that the WHERE matched, even when the new values equal the old.
    // Saving an unchanged form therefore gives 1, and 0 means that no category has this id.
    const int changed = db::run(conn,
                                "UPDATE categories SET name = ?1, sort_order = ?2, "
                                "is_active = ?3, is_available_online = ?4 WHERE id = ?5",
                                name, sort_order, is_active, is_available_online, id);
    if (changed == 0) throw core::AppError::Database(core::texts::catalog::kCategoryNotFound);
    tx.commit();
}

void delete_category_tx(db::Connection& conn, std::int64_t id) {
    db::Transaction tx(conn);
    db::run(conn, "DELETE FROM categories WHERE id = ?1", id);
    tx.commit();
}

// Changes the active flag alone: the name, sort order and online flag stay, and the products keep
// pointing at the row.
void soft_disable_category_tx(db::Connection& conn, std::int64_t id) {
    db::Transaction tx(conn);
    db::run(conn, "UPDATE categories SET is_active = 0 WHERE id = ?1", id);
    tx.commit();
}

}  // namespace

std::vector<CategoryDto> list_categories(db::Connection& conn, bool active_only) {
    // Both texts select the same five columns in the same order, because the loop below reads them
    // by position. The id settles ties, since several categories may share a sort order.
    auto st = conn.cached(
        active_only ? "SELECT id, name, sort_order, is_active, is_available_online FROM categories "
                      "WHERE is_active = 1 ORDER BY sort_order ASC, id ASC"
                    : "SELECT id, name, sort_order, is_active, is_available_online FROM categories "
                      "ORDER BY sort_order ASC, id ASC");
    std::vector<CategoryDto> out;
    while (st.step()) {
        out.push_back(CategoryDto{
            .id = db::column_int64(st, 0),
            .name = db::column_text(st, 1),
            .sort_order = db::column_int32(st, 2),
            .is_active = db::column_flag(st, 3),
            .is_available_online = db::column_flag(st, 4),
        });
    }
    return out;
}

CategoryDto create_category(db::Connection& conn, const CreateCategoryDto& input,
                            const auth::SessionUser& user) {
    require_catalog_screen(user);
    const std::string name = trimmed_category_name(input.name);
    // Without a sort order the category gets 0 and lands behind the others that have 0. With
    // stored orders 0, 0 and 5, the new row has the highest id of the zeros and is listed third.
    const std::int32_t sort_order = input.sort_order.value_or(0);
    const bool online = input.is_available_online.value_or(true);
    const std::int64_t id = create_category_tx(conn, name, sort_order, online);
    forensic_log::log_event("INFO", kComponent, "create", std::nullopt,
                            fmt::format("Created category: {} (ID {})", name, id));
    return CategoryDto{.id = id,
                       .name = name,
                       .sort_order = sort_order,
                       .is_active = true,
                       .is_available_online = online};
}

void update_category(db::Connection& conn, const UpdateCategoryDto& input,
                     const auth::SessionUser& user) {
    require_catalog_screen(user);
    // Must run before the update, while the row still holds the old values that the input is
    // measured against.
    kept::hold(conn, input, input.id);
    const std::string name = trimmed_category_name(input.name);
    update_category_tx(conn, name, input.id, input.sort_order, input.is_active,
                       input.is_available_online);
    forensic_log::log_event("INFO", kComponent, "update", std::nullopt,
                            fmt::format("Updated category ID {}", input.id));
}

void delete_category(db::Connection& conn, std::int64_t id, const auth::SessionUser& user) {
    require_catalog_screen(user);
    // Under the command's database lock nothing can add a product between the count and the
    // delete, so the count may run outside the transaction.
    auto count = conn.cached("SELECT COUNT(1) FROM products WHERE category_id = ?1");
    count.bind(1, id);
    // A COUNT without GROUP BY gives one row even when nothing matches, so a missing row is an
    // error and not a count of zero.
    if (!count.step()) throw core::AppError::Database(core::texts::catalog::kNoRows);
    const std::int64_t products = db::column_int64(count, 0);
    // Ends the read before the delete or the switch-off opens its transaction on the same
    // connection.
    count.reset();
    // The count does not look at the active flag: a category whose single product is inactive
    // counts 1 and is switched off. The caller gets no sign of which branch ran; only the log line
    // tells.
    if (products == 0) {
        delete_category_tx(conn, id);
        forensic_log::log_event("INFO", kComponent, "delete", std::nullopt,
                                fmt::format("Deleted category ID {}", id));
    } else {
        soft_disable_category_tx(conn, id);
        forensic_log::log_event(
            "INFO", kComponent, "delete", std::nullopt,
            fmt::format("Soft-disabled category ID {} (contains products)", id));
    }
}

}  // namespace catalog
