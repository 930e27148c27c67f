/*
 * Both removals follow one path: check the screen, read the stored name, count the rows that refer
 * to the id, change the data and write the audit entry in one transaction, then build the sentence
 * for the page. The counts choose between deleting the row and switching it off. Recipe lines do
 * not count as history: they go with a material that is deleted, and while active they block one
 * that could only be switched off.
 */
#include "application/catalog_cleanup/cleanup.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/catalog_cleanup/texts.hpp"
#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog_cleanup {

namespace {

// These texts are formatted through fmt::runtime, which skips the compile-time check of the
// placeholders. A text edited to hold more placeholders than its call has arguments compiles, but
// throws when it is used.
constexpr std::string_view kSupplierDeleted = "اتمسح المورد «{}».";
constexpr std::string_view kSupplierDeactivated =
    "«{}» عليه فواتير أو دفعات، فاتوقف بدل ما يتمسح عشان حساباته القديمة. مش هيظهر في القوايم "
    "الجديدة.";
// The first placeholder takes the material's name, the second one of the two reasons below.
constexpr std::string_view kMaterialDeactivated =
    "«{}» {}، فاتوقفت بدل ما تتمسح عشان التقارير القديمة تفضل مظبوطة. مش هتظهر في القوايم "
    "الجديدة.";
constexpr std::string_view kBought = "عليها فواتير شراء";
constexpr std::string_view kMoved = "اتسجل عليها بيع أو جرد أو هالك";
constexpr std::string_view kMaterialDeleted = "اتمسحت «{}».";
// Takes the name first and then the number of removed lines; the order of the arguments must
// follow the sentence.
constexpr std::string_view kMaterialDeletedFromRecipes = "اتمسحت «{}» واتشالت من {} ريسبي.";

// Up to five distinct names of the products whose active recipe version uses the material and
// of the options with an active line of it.
constexpr std::string_view kActiveUsers =
    "SELECT p.name FROM product_recipe_items i JOIN product_recipes r ON r.id = i.recipe_id "
    "JOIN products p ON p.id = r.product_id WHERE i.raw_material_id = ?1 AND r.is_active = 1 "
    "UNION SELECT o.name FROM modifier_option_recipes m JOIN modifier_options o ON o.id = "
    "m.modifier_option_id WHERE m.raw_material_id = ?1 AND m.is_active = 1 LIMIT 5";

// The stored name; the kind's not-found error only when there is no row, so that a failing
// read stays the database error it is.
template <class NotFound>
std::string stored_name(db::Connection& conn, std::string_view sql, std::int64_t id,
                        NotFound not_found) {
    // An empty optional means that no row was found. The error is passed as a callable so that it
    // is built only in that case, and so that suppliers and materials can share this lookup.
    auto name = db::query_value<std::string>(conn, sql, id);
    if (!name) throw not_found();
    return *name;
}

// Both halves of the query use ?1, so a single bind serves them. UNION drops a name that a product
// and an option share, and the limit applies to the combined result, not to each half.
std::vector<std::string> active_users(db::Connection& conn, std::int64_t id) {
    std::vector<std::string> names;
    auto st = conn.cached(kActiveUsers);
    st.bind(1, id);
    while (st.step()) names.push_back(st.get_text(0));
    return names;
}

// The separator goes in before each name once something has been written, so one name stands
// alone, two are parted by one Arabic comma, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += "، ";
        out += n;
    }
    return out;
}

}  // namespace

// COUNT(*) without grouping yields a row even when nothing matches, so the fallback of 0 only
// covers an empty result from another kind of query.
std::int64_t count_references(db::Connection& conn, std::string_view count_sql, std::int64_t id) {
    return db::query_value<std::int64_t>(conn, count_sql, id).value_or(0);
}

RemoveOutcomeDto remove_supplier(db::Connection& conn, std::int64_t id,
                                 const auth::SessionUser& user) {
    permissions::require_screen(user, "SUPPLIERS");
    // Read before the change because the audit entry and the message still need the name after the
    // row is gone. An unknown id ends here, before anything is counted or written.
    const auto name = stored_name(conn, "SELECT name FROM suppliers WHERE id = ?1", id,
                                  [id] { return core::AppError::SupplierNotFound(id); });
    const std::int64_t invoices =
        count_references(conn, "SELECT COUNT(*) FROM purchase_invoices WHERE supplier_id = ?1", id);
    const std::int64_t payments =
        count_references(conn, "SELECT COUNT(*) FROM supplier_payments WHERE supplier_id = ?1", id);
    const std::int64_t ledger =
        count_references(conn, "SELECT COUNT(*) FROM supplier_ledger WHERE supplier_id = ?1", id);
    // One row in any of the three tables is enough. A supplier with no invoices but a single
    // payment is switched off and not deleted.
    const bool history = invoices > 0 || payments > 0 || ledger > 0;
    // Taken once, so that updated_at and the audit entry carry the same moment.
    const auto time = time_text::now_utc_sql();
    db::Transaction tx(conn);
    if (history) {
        db::run(conn, "UPDATE suppliers SET is_active = 0, updated_at = ?2 WHERE id = ?1", id,
                time);
    } else {
        db::run(conn, "DELETE FROM suppliers WHERE id = ?1", id);
    }
    // Written before the commit, so the change to the supplier and its audit entry are stored
    // together or not at all.
    helpers::insert_named_audit(tx, user, history ? "DEACTIVATE" : "DELETE", "SUPPLIER", id, name,
                                time);
    tx.commit();
    if (history) return {"DEACTIVATED", fmt::format(fmt::runtime(kSupplierDeactivated), name)};
    return {"DELETED", fmt::format(fmt::runtime(kSupplierDeleted), name)};
}

RemoveOutcomeDto remove_raw_material(db::Connection& conn, std::int64_t id,
                                     const auth::SessionUser& user) {
    permissions::require_screen(user, "RAW_MATERIALS");
    const auto name = stored_name(conn, "SELECT name FROM raw_materials WHERE id = ?1", id,
                                  [id] { return core::AppError::RawMaterialNotFound(id); });
    const std::int64_t purchases = count_references(
        conn, "SELECT COUNT(*) FROM purchase_invoice_items WHERE raw_material_id = ?1", id);
    // Adjustments are left out: a material whose stock was only corrected by hand can still be
    // deleted, and its adjustment rows are deleted with it further down.
    const std::int64_t movements =
        count_references(conn,
                         "SELECT COUNT(*) FROM raw_material_movements WHERE raw_material_id = ?1 "
                         "AND NOT (movement_type = 'ADJUSTMENT')",
                         id);
    // Counts the lines of inactive recipe versions too, because the delete below removes those as
    // well. This number and the next feed only the message and do not make history.
    const std::int64_t recipe_lines = count_references(
        conn, "SELECT COUNT(*) FROM product_recipe_items WHERE raw_material_id = ?1", id);
    const std::int64_t option_lines = count_references(
        conn, "SELECT COUNT(*) FROM modifier_option_recipes WHERE raw_material_id = ?1", id);
    // A count at a shift close is a stocktake of the material even when it found no
    // difference (and so left no movement): the row refers to the material and must stay.
    const std::int64_t shift_counts = count_references(
        conn, "SELECT COUNT(*) FROM shift_material_counts WHERE raw_material_id = ?1", id);
    const bool history = purchases > 0 || movements > 0 || shift_counts > 0;

    // Only a material with history needs this check. Switching it off would leave active recipes
    // pointing at an inactive material, so the user is told which products and options to change
    // first. Without history the recipe lines are simply removed.
    if (history) {
        const auto users = active_users(conn, id);
        if (!users.empty()) {
            throw core::AppError::Validation(core::texts::catalog_cleanup::kMaterialInUse, name,
                                             joined(users));
        }
    }
    const auto time = time_text::now_utc_sql();
    db::Transaction tx(conn);
    if (history) {
        db::run(conn, "UPDATE raw_materials SET is_active = 0, updated_at = ?2 WHERE id = ?1", id,
                time);
        helpers::insert_named_audit(tx, user, "DEACTIVATE", "RAW_MATERIAL", id, name, time);
        tx.commit();
        // Purchases win when there are several reasons. The other text covers both movements and
        // shift counts, so a material that was only counted at a shift close gets that one.
        return {"DEACTIVATED", fmt::format(fmt::runtime(kMaterialDeactivated), name,
                                           purchases > 0 ? kBought : kMoved)};
    }
    // The rows that refer to the material go before the material itself, so at no step does a line
    // point at a missing row. Movements found here are adjustments, since any other kind counts as
    // history and takes the branch above.
    db::run(conn, "DELETE FROM product_recipe_items WHERE raw_material_id = ?1", id);
    db::run(conn, "DELETE FROM modifier_option_recipes WHERE raw_material_id = ?1", id);
    db::run(conn, "DELETE FROM raw_material_movements WHERE raw_material_id = ?1", id);
    db::run(conn, "DELETE FROM raw_materials WHERE id = ?1", id);
    helpers::insert_named_audit(tx, user, "DELETE", "RAW_MATERIAL", id, name, time);
    tx.commit();
    // A sum of lines, active or not: three recipe lines and one option line give 4. A sum of 0
    // picks the shorter sentence, which does not mention recipes.
    const std::int64_t removed = recipe_lines + option_lines;
    if (removed == 0) return {"DELETED", fmt::format(fmt::runtime(kMaterialDeleted), name)};
    return {"DELETED", fmt::format(fmt::runtime(kMaterialDeletedFromRecipes), name, removed)};
}

}  // namespace catalog_cleanup
