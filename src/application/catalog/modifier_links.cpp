/*
 * Links modifier groups to products, removes such links, and reads back what a product offers. The
 * two writes check the user's catalog right and touch only the link table, never the group or its
 * options, which other products may share. The read takes no user and builds its result in two
 * passes: first the linked groups, then the options of each.
 */
#include "application/catalog/modifier_links.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/catalog/detail.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

void link_product_modifier(db::Connection& conn, std::int64_t product_id, std::int64_t group_id,
                           const auth::SessionUser& user) {
    require_catalog_screen(user);
    db::Transaction tx(conn);
    // IGNORE covers the primary key only; an unknown product or group still fails its key.
    db::run(conn,
            "INSERT OR IGNORE INTO product_modifier_links (product_id, group_id) VALUES (?1, ?2)",
            product_id, group_id);
    tx.commit();
    // Reached for a pair that was already linked too, because the number of inserted rows is not
    // looked at.
    forensic_log::log_event("INFO", "ModifierService", "link", std::nullopt,
                            fmt::format("Linked product {} to group {}", product_id, group_id));
}

void unlink_product_modifier(db::Connection& conn, std::int64_t product_id, std::int64_t group_id,
                             const auth::SessionUser& user) {
    require_catalog_screen(user);
    db::Transaction tx(conn);
    db::run(conn, "DELETE FROM product_modifier_links WHERE product_id = ?1 AND group_id = ?2",
            product_id, group_id);
    tx.commit();
}

std::vector<ModifierGroupDto> get_product_modifiers(db::Connection& conn, std::int64_t product_id) {
    std::vector<ModifierGroupDto> groups;
    {
        // The inner block ends this statement before the option queries start, so the group list
        // is complete by then.
        auto st = conn.cached(
            "SELECT g.id, g.name, g.is_required, g.allow_multiple FROM modifier_groups g "
            "JOIN product_modifier_links l ON l.group_id = g.id WHERE l.product_id = ?1 "
            "ORDER BY g.id ASC");
        st.bind(1, product_id);
        while (st.step()) {
            groups.push_back(ModifierGroupDto{.id = db::column_int64(st, 0),
                                              .name = db::column_text(st, 1),
                                              .is_required = db::column_flag(st, 2),
                                              .allow_multiple = db::column_flag(st, 3),
                                              .options = {}});
        }
    }
    // Runs one query per group: a product with three groups costs four queries in all. The loop
    // takes each group by reference, since the options must land in the returned list and not in a
    // copy. A group without options stays in the result with an empty list.
    for (auto& group : groups) {
        auto st = conn.cached(
            "SELECT id, name, price_delta_cents FROM modifier_options WHERE group_id = ?1 "
            "ORDER BY id ASC");
        st.bind(1, group.id);
        while (st.step()) {
            group.options.push_back(
                ModifierOptionDto{.id = db::column_int64(st, 0),
                                  .group_id = group.id,
                                  .name = db::column_text(st, 1),
                                  .price_delta_cents = db::column_int64(st, 2)});
        }
    }
    return groups;
}

}  // namespace catalog
