/*
 * Creates modifier groups and options, edits an option's name and price, and deletes options that
 * were never sold. Every function checks the user's catalog right before it reads or writes
 * anything. The price rules differ by path: a new option is held to the fixed bounds, while an
 * edit is compared with the stored option. The creates return the new row's id and write a log
 * line after their commit.
 */
#include "application/catalog/modifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

constexpr std::string_view kComponent = "ModifierService";

}  // namespace

std::int64_t create_modifier_group(db::Connection& conn, const CreateModifierGroupDto& input,
                                   const auth::SessionUser& user) {
    require_catalog_screen(user);
    const std::string name(helpers::trim_white_space(input.name));
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO modifier_groups (name, is_required, allow_multiple) VALUES (?1, ?2, ?3)",
            name, input.is_required, input.allow_multiple);
    // Read inside the transaction and directly after the insert, before another insert on this
    // connection can replace it.
    const std::int64_t id = conn.last_insert_rowid();
    tx.commit();
    forensic_log::log_event("INFO", kComponent, "create_group", std::nullopt,
                            fmt::format("Created modifier group ID {}", id));
    return id;
}

std::int64_t create_modifier_option(db::Connection& conn, const CreateModifierOptionDto& input,
                                    const auth::SessionUser& user) {
    require_catalog_screen(user);
    // Refuses a negative price or one above the cap before a transaction is opened.
    check_option_price(input.price_delta_cents);
    const std::string name(helpers::trim_white_space(input.name));
    db::Transaction tx(conn);
    // No lookup of the group: the foreign key refuses an unknown one.
    db::run(conn,
            "INSERT INTO modifier_options (group_id, name, price_delta_cents) VALUES (?1, ?2, ?3)",
            input.group_id, name, input.price_delta_cents);
    const std::int64_t id = conn.last_insert_rowid();
    tx.commit();
    forensic_log::log_event("INFO", kComponent, "create_option", std::nullopt,
                            fmt::format("Created option ID {} in group {}", id, input.group_id));
    return id;
}

void update_modifier_option(db::Connection& conn, std::int64_t option_id, std::string_view name,
                            std::int64_t price_delta_cents, const auth::SessionUser& user) {
    require_catalog_screen(user);
    // The cap is held against the stored option: one an older file holds above it can still be
    // renamed, or priced lower.
    if (price_delta_cents < 0) throw core::AppError::NegativeAmount();
    // Runs ahead of the UPDATE because it needs the option's old values. It receives the name as
    // typed; trimming and the blank check follow.
    kept::hold(conn, UpdateModifierOptionDto{option_id, std::string(name), price_delta_cents},
               option_id);
    const std::string trimmed(helpers::trim_white_space(name));
    if (trimmed.empty())
        throw core::AppError::Validation(core::texts::catalog::kOptionNameRequired);
    db::Transaction tx(conn);
    const int changed =
        db::run(conn, "UPDATE modifier_options SET name = ?1, price_delta_cents = ?2 WHERE id = ?3",
                trimmed, price_delta_cents, option_id);
    tx.commit();
    // Thrown after the commit, which is harmless to the data: with no row matched, the transaction
    // wrote nothing. Saving an option with unchanged values still counts as 1 and succeeds.
    if (changed == 0) throw core::AppError::Validation(core::texts::catalog::kOptionNotFound);
}

void delete_modifier_option(db::Connection& conn, std::int64_t option_id,
                            const auth::SessionUser& user) {
    require_catalog_screen(user);
    // Sold lines keep their option by reference, so a sold option must stay. Checked under the
    // command's database lock, before the transaction.
    {
        auto sold = conn.cached(
            "SELECT EXISTS(SELECT 1 FROM order_item_modifiers WHERE modifier_option_id = ?1)");
        sold.bind(1, option_id);
        // SELECT EXISTS gives exactly one row, holding 0 or 1, so a missing row means the query
        // failed and must not be read as unsold.
        if (!sold.step()) throw core::AppError::Database(core::texts::catalog::kNoRows);
        if (db::column_int64(sold, 0) != 0)
            throw core::AppError::Validation(core::texts::catalog::kOptionSold);
    }
    db::Transaction tx(conn);
    // The recipe lines go first, so none is left pointing at a deleted option. Both deletes share
    // one transaction: if the second fails, the recipe is kept along with its option.
    db::run(conn, "DELETE FROM modifier_option_recipes WHERE modifier_option_id = ?1", option_id);
    db::run(conn, "DELETE FROM modifier_options WHERE id = ?1", option_id);
    tx.commit();
}

}  // namespace catalog
