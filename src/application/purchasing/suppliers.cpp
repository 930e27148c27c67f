/*
 * Keeps the suppliers table: its writes, its reads and the audit row that goes with each change. A
 * write checks the user's screen first, then makes the change and the audit row in one
 * transaction, so neither is stored without the other, and reads the supplier back once that
 * transaction has ended. Creating and updating also pass the typed fields through one clean-up,
 * which builds the search token the list later searches. The supplier reads share one column list
 * and one mapper that works by position.
 */
#include "application/purchasing/suppliers.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/purchasing/detail.hpp"
#include "application/purchasing/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchasing {

namespace {

constexpr std::string_view kEntity = "SUPPLIER";

// The column order is a contract with map_supplier, which reads by index: a column added in the
// middle shifts every later field. The trailing space lets a WHERE clause be appended directly.
constexpr std::string_view kSelect =
    "SELECT id, name, contact_person, phone, email, address, tax_number, notes, "
    "current_balance_cents, is_active, created_at, updated_at FROM suppliers ";

SupplierDto map_supplier(const db::Statement& st) {
    return SupplierDto{
        .id = db::column_int64(st, 0),
        .name = db::column_text(st, 1),
        .contact_person = db::column_opt_text(st, 2),
        .phone = db::column_opt_text(st, 3),
        .email = db::column_opt_text(st, 4),
        .address = db::column_opt_text(st, 5),
        .tax_number = db::column_opt_text(st, 6),
        .notes = db::column_opt_text(st, 7),
        .current_balance_cents = db::column_int64(st, 8),
        .is_active = db::column_flag(st, 9),
        .created_at = db::column_text(st, 10),
        .updated_at = db::column_text(st, 11),
    };
}

// The form fields as stored: the name trimmed and not blank, the others trimmed or NULL.
struct SupplierFields {
    std::string name;
    std::optional<std::string> contact_person, phone, email, address, tax_number, notes;
    // Derived from the name and the phone, so it has to be written again whenever either changes;
    // list_suppliers searches this column and not the two fields themselves.
    std::string search_token;
};

// Serves both the create and the update input, which need only share these member names. It runs
// before a transaction is opened, so a blank name is refused without touching the table.
template <class Input>
SupplierFields stored_fields(const Input& in) {
    std::string name(helpers::trim_white_space(in.name));
    if (name.empty())
        throw core::AppError::InvalidInventoryAdjustment(core::texts::purchasing::kBlankName);
    SupplierFields f{name,
                     detail::trimmed(in.contact_person),
                     detail::trimmed(in.phone),
                     detail::trimmed(in.email),
                     detail::trimmed(in.address),
                     detail::trimmed(in.tax_number),
                     detail::trimmed(in.notes),
                     {}};
    // Built from the trimmed values, so the search sees what is stored. The phone goes in as a
    // view into f, which outlives the call.
    f.search_token = helpers::search_token(
        f.name, f.phone ? std::optional<std::string_view>(*f.phone) : std::nullopt);
    return f;
}

// NOCASE folds only the ASCII letters: "Delta" and "DELTA" clash, while letters outside ASCII must
// be equal as they stand. Leaving out the row other_than lets a supplier keep its own name or
// change just its case.
bool name_taken(db::Connection& conn, const std::string& name, std::int64_t other_than) {
    return db::query_value<std::int64_t>(conn,
                                         "SELECT EXISTS(SELECT 1 FROM suppliers WHERE name = ?1 "
                                         "COLLATE NOCASE AND id != ?2)",
                                         name, other_than)
               .value_or(0) != 0;
}

nlohmann::ordered_json named(const std::string& name) { return {{"name", name}}; }

// The name check and the insert share one transaction, and a throw before commit leaves no
// supplier and no audit row. A new supplier starts active with a zero balance, whatever the input
// says.
std::int64_t create_supplier_tx(db::Connection& conn, const SupplierFields& f,
                                const std::string& time, const auth::SessionUser& user) {
    db::Transaction tx(conn);
    // No supplier has id 0: this asks whether the name is used at all.
    if (name_taken(conn, f.name, 0)) throw core::AppError::DuplicateSupplierName(f.name);
    db::run(conn,
            "INSERT INTO suppliers (name, contact_person, phone, email, address, tax_number, "
            "notes, current_balance_cents, is_active, search_token, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, 1, ?8, ?9, ?9)",
            f.name, f.contact_person, f.phone, f.email, f.address, f.tax_number, f.notes,
            f.search_token, time);
    // Taken before the audit call, because any further insert on this connection would replace the
    // value.
    const auto id = conn.last_insert_rowid();
    detail::insert_audit(conn, user.user_id, "CREATE", kEntity, id, named(f.name), time);
    tx.commit();
    return id;
}

void update_supplier_tx(db::Connection& conn, std::int64_t id, const SupplierFields& f,
                        const std::string& time, const auth::SessionUser& user) {
    db::Transaction tx(conn);
    // Without this check an unknown id would update no row and still get an audit row. It comes
    // before the name check, so a missing supplier is reported as missing even when the name is
    // also taken.
    if (!db::query_value<std::int64_t>(conn, "SELECT id FROM suppliers WHERE id = ?1", id)) {
        throw core::AppError::SupplierNotFound(id);
    }
    if (name_taken(conn, f.name, id)) throw core::AppError::DuplicateSupplierName(f.name);
    // The balance and the active flag are left out on purpose of this statement's scope: an edit
    // of the form fields cannot change either.
    db::run(conn,
            "UPDATE suppliers SET name = ?1, contact_person = ?2, phone = ?3, email = ?4, "
            "address = ?5, tax_number = ?6, notes = ?7, search_token = ?8, updated_at = ?9 "
            "WHERE id = ?10",
            f.name, f.contact_person, f.phone, f.email, f.address, f.tax_number, f.notes,
            f.search_token, time, id);
    detail::insert_audit(conn, user.user_id, "UPDATE", kEntity, id, named(f.name), time);
    tx.commit();
}

// LIKE with ESCAPE '\': a typed "%", "_" or "\" is looked for as itself.
std::string like_pattern(std::string_view text) {
    std::string out = "%";
    for (const char c : text) {
        // The escape goes in front of the character: a typed 5%_a becomes %5\%\_a%, where only the
        // outer percent signs are wildcards.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

}  // namespace

SupplierDto get_supplier(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(std::string(kSelect) + "WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) throw core::AppError::SupplierNotFound(id);
    return map_supplier(st);
}

// The two filters are independent, and one that is absent adds no condition, so an empty filter
// lists active and inactive suppliers alike.
std::vector<SupplierDto> list_suppliers(db::Connection& conn,
                                        const ListSuppliersFilterDto& filter) {
    std::optional<std::string> search;
    if (filter.search) {
        const auto typed = helpers::trim_white_space(*filter.search);
        // Trimmed again after normalising, so that a space left at either end does not become part
        // of the pattern and hide matches.
        const std::string key =
            helpers::to_lower(helpers::trim_white_space(helpers::normalize_arabic(typed)));
        // A search of blanks only counts as no search.
        if (!key.empty()) search = like_pattern(key);
    }
    // The constant condition lets each filter start with AND. Values are bound and not written
    // into the text, so there are at most four different statements to cache.
    std::string sql = std::string(kSelect) + "WHERE 1=1";
    if (filter.is_active) sql += " AND is_active = ?";
    if (search) sql += " AND search_token LIKE ? ESCAPE '\\'";
    sql += " ORDER BY name ASC";

    auto st = conn.cached(sql);
    // Plain question marks are numbered from left to right, so the binds must follow the order in
    // which the conditions were appended. With a search and no active filter, the pattern is
    // parameter 1.
    int index = 0;
    if (filter.is_active) st.bind(++index, *filter.is_active ? 1 : 0);
    if (search) st.bind(++index, *search);
    std::vector<SupplierDto> out;
    while (st.step()) out.push_back(map_supplier(st));
    return out;
}

SupplierStatementDto get_supplier_statement(db::Connection& conn, std::int64_t supplier_id) {
    // Throws for an unknown id, so a statement without entries means a known supplier that has no
    // ledger rows.
    const SupplierDto supplier = get_supplier(conn, supplier_id);
    SupplierStatementDto out{supplier_id, supplier.name, supplier.current_balance_cents, {}};
    // Ordered by id and not by created_at, so rows with the same time still have a fixed order.
    // The mapping below reads these columns by position.
    auto st = conn.cached(
        "SELECT id, supplier_id, entry_type, amount_cents, balance_after_cents, reference_type, "
        "reference_id, notes, user_id, created_at FROM supplier_ledger WHERE supplier_id = ?1 "
        "ORDER BY id ASC");
    st.bind(1, supplier_id);
    while (st.step()) {
        out.entries.push_back(SupplierLedgerEntryDto{
            .id = db::column_int64(st, 0),
            .supplier_id = db::column_int64(st, 1),
            .entry_type = db::column_text(st, 2),
            .amount_cents = db::column_int64(st, 3),
            .balance_after_cents = db::column_int64(st, 4),
            .reference_type = db::column_text(st, 5),
            .reference_id = db::column_text(st, 6),
            .notes = db::column_opt_text(st, 7),
            .user_id = db::column_int64(st, 8),
            .created_at = db::column_text(st, 9),
        });
    }
    return out;
}

SupplierDto create_supplier(db::Connection& conn, const CreateSupplierDto& input,
                            const auth::SessionUser& user) {
    permissions::require_screen(user, detail::kSuppliersScreen);
    const SupplierFields f = stored_fields(input);
    const auto id = create_supplier_tx(conn, f, time_text::now_utc_sql(), user);
    return get_supplier(conn, id);
}

SupplierDto update_supplier(db::Connection& conn, const UpdateSupplierDto& input,
                            const auth::SessionUser& user) {
    permissions::require_screen(user, detail::kSuppliersScreen);
    kept::hold(conn, input, input.id);
    const SupplierFields f = stored_fields(input);
    update_supplier_tx(conn, input.id, f, time_text::now_utc_sql(), user);
    return get_supplier(conn, input.id);
}

SupplierDto set_supplier_active(db::Connection& conn, std::int64_t id, bool active,
                                const auth::SessionUser& user) {
    permissions::require_screen(user, detail::kSuppliersScreen);
    const auto time = time_text::now_utc_sql();
    {
        // The inner block ends the transaction before the supplier is read back.
        db::Transaction tx(conn);
        // The number of changed rows doubles as the existence check. SQLite counts a matched row
        // even when its value stays the same, so switching on an active supplier succeeds and is
        // audited too.
        if (db::run(conn, "UPDATE suppliers SET is_active = ?1, updated_at = ?2 WHERE id = ?3",
                    active ? 1 : 0, time, id) == 0) {
            throw core::AppError::SupplierNotFound(id);
        }
        detail::insert_audit(conn, user.user_id, "TOGGLE_ACTIVE", kEntity, id,
                             {{"is_active", active}}, time);
        tx.commit();
    }
    return get_supplier(conn, id);
}

}  // namespace purchasing
