/*
 * Creates, updates, reads and lists purchase invoices. Both writing paths check the items, price
 * them through price_draft, add the tax, then write header, items and an audit row in one
 * transaction, and answer with the invoice read back after the commit. insert_purchase_invoice is
 * the part of creation that runs inside a transaction the caller already holds. Prices are fixed
 * at writing: the readers return stored amounts and derive only the remaining amount and the
 * percentages.
 */
#include "application/purchasing/invoices.hpp"

#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/purchase_pricing/invoice_pricing.hpp"
#include "application/purchasing/detail.hpp"
#include "application/purchasing/ledger.hpp"
#include "application/purchasing/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchasing {

namespace {

using db::column_opt_int64;

constexpr std::string_view kEntity = "PURCHASE_INVOICE";

using Items = std::vector<CreatePurchaseInvoiceItemDto>;

// The checks that need no database, in the order the user hears about them.
void check_items(const Items& items) {
    // An invoice needs at least one line, so later steps can count on a non-empty list.
    if (items.empty()) throw core::AppError::EmptyPurchaseInvoice();
    std::set<std::int64_t> seen;
    for (const auto& item : items) {
        // A cost of 0 is allowed, for goods received free; a quantity must be at least one
        // thousandth of a base unit.
        if (item.quantity_milli < 1 || item.unit_cost_milli_cents < 0) {
            throw core::AppError::NegativeAmount();
        }
        // A material may stand on one line only. insert reports false for an id already in the
        // set, and the error names that id.
        if (!seen.insert(item.raw_material_id).second) {
            throw core::AppError::DuplicateInvoiceRawMaterial(item.raw_material_id);
        }
    }
}

// The reference trimmed; blank means none.
std::optional<std::string> reference_of(const std::optional<std::string>& ref) {
    return helpers::trimmed_non_empty(ref);
}

// What pricing yields for one invoice, ready to be stored. line_bp and priced.lines run parallel
// to the items, so index i means the same line in all three. tax_cents and total_cents stay 0
// until add_tax has run.
struct PricedDraft {
    purchase_pricing::PricedPurchaseInvoice priced;
    std::vector<std::int64_t> line_bp;
    std::int64_t invoice_bp = 0;
    std::int64_t discount_amount_cents = 0;
    std::int64_t tax_cents = 0;
    std::int64_t total_cents = 0;
};

// The lines and discounts priced; the tax comes after, once the lines' materials were looked
// up, so that an unknown material is named before a total that cannot be held.
PricedDraft price_draft(const Items& items, std::optional<double> invoice_percent,
                        std::optional<std::int64_t> discount_amount) {
    PricedDraft d;
    std::vector<purchase_pricing::PurchaseLineInput> lines;
    lines.reserve(items.size());
    for (const auto& item : items) {
        // The basis points that are priced are the same ones that insert_items stores, so 12.5 %
        // is 1250 in both places.
        d.line_bp.push_back(discount_percent_to_bp(item.discount_percent));
        lines.push_back({item.quantity_milli, item.unit_cost_milli_cents, d.line_bp.back()});
    }
    d.invoice_bp = discount_percent_to_bp(invoice_percent);
    // An absent amount counts as 0; a negative one is refused by price_invoice_lines.
    d.discount_amount_cents = discount_amount.value_or(0);
    d.priced = purchase_pricing::price_invoice_lines(lines, d.invoice_bp, d.discount_amount_cents);
    return d;
}

// Must follow price_draft, whose net total it builds on: 1300 cents net with 182 tax make a total
// of 1482. A missing or negative tax counts as 0 and is stored as 0.
void add_tax(PricedDraft& d, std::optional<std::int64_t> tax) {
    d.tax_cents = tax && *tax > 0 ? *tax : 0;
    if (__builtin_add_overflow(d.priced.net_total_cents, d.tax_cents, &d.total_cents)) {
        throw core::AppError::ArithmeticOverflow(core::texts::purchasing::kTotalOverflow);
    }
}

// Expects d to be priced from these same items in the same order, since lines are matched by index
// alone. line_total_cents takes the net after both discounts, and discount_cents the line's own
// discount plus its share of the invoice's, so gross less discount equals the line total on each
// row.
void insert_items(db::Connection& conn, std::int64_t invoice_id, const Items& items,
                  const PricedDraft& d, std::string_view time) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto& line = d.priced.lines[i];
        db::run(conn,
                "INSERT INTO purchase_invoice_items (purchase_invoice_id, raw_material_id, "
                "quantity_milli, unit_cost_milli_cents, line_total_cents, notes, created_at, "
                "discount_percent_bp, gross_total_cents, discount_cents, "
                "net_unit_cost_milli_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                invoice_id, item.raw_material_id, item.quantity_milli, item.unit_cost_milli_cents,
                line.net_cents, detail::trimmed(item.notes), time, d.line_bp[i], line.gross_cents,
                line.line_discount_cents + line.invoice_discount_share_cents,
                line.net_unit_cost_milli_cents);
    }
}

// References are unique per supplier, so two suppliers may use the same one. Invoices count
// whatever their status. other_than leaves out the invoice being edited, which would otherwise
// clash with itself.
bool ref_used(db::Connection& conn, std::int64_t supplier_id, const std::string& ref,
              std::int64_t other_than) {
    return db::query_value<std::int64_t>(
               conn,
               "SELECT EXISTS(SELECT 1 FROM purchase_invoices WHERE supplier_id = ?1 AND "
               "supplier_invoice_ref = ?2 AND id != ?3)",
               supplier_id, ref, other_than)
               .value_or(0) != 0;
}

// No row means the supplier does not exist, a value other than 1 that it is switched off; the two
// raise different errors.
void require_active_supplier(db::Connection& conn, std::int64_t id) {
    const auto active =
        db::query_value<std::int64_t>(conn, "SELECT is_active FROM suppliers WHERE id = ?1", id);
    if (!active) throw core::AppError::SupplierNotFound(id);
    if (*active != 1) throw core::AppError::SupplierInactive(id);
}

// The same two cases as for suppliers, each error naming the material's id.
void require_active_material(db::Connection& conn, std::int64_t id) {
    const auto active = db::query_value<std::int64_t>(
        conn, "SELECT is_active FROM raw_materials WHERE id = ?1", id);
    if (!active) throw core::AppError::RawMaterialNotFound(id);
    if (*active != 1) throw core::AppError::RawMaterialInactive(id);
}

// get_purchase_invoice reads these columns by position, from 0 to 21. A column added in the middle
// shifts all the later indexes there, so new ones belong at the end.
constexpr std::string_view kHeaderSelect =
    "SELECT pi.id, pi.invoice_number, pi.supplier_invoice_ref, pi.supplier_id, s.name, "
    "pi.invoice_date, pi.due_date, pi.status, pi.subtotal_cents, pi.tax_cents, "
    "pi.total_cost_cents, pi.paid_amount_cents, pi.payment_status, pi.notes, pi.received_at, "
    "pi.received_by_user_id, pi.created_by_user_id, pi.created_at, pi.updated_at, "
    "pi.discount_percent_bp, pi.discount_amount_cents, pi.discount_cents "
    "FROM purchase_invoices pi JOIN suppliers s ON s.id = pi.supplier_id WHERE pi.id = ?1";

// Also read by position. Items come back in the order they were inserted, which is the order of
// the input, because insert_items writes them one by one.
constexpr std::string_view kItemsSelect =
    "SELECT i.id, i.purchase_invoice_id, i.raw_material_id, r.name, r.sku, r.base_unit, "
    "i.quantity_milli, i.unit_cost_milli_cents, i.line_total_cents, i.notes, i.created_at, "
    "i.discount_percent_bp, i.gross_total_cents, i.discount_cents, i.net_unit_cost_milli_cents "
    "FROM purchase_invoice_items i JOIN raw_materials r ON r.id = i.raw_material_id "
    "WHERE i.purchase_invoice_id = ?1 ORDER BY i.id ASC";

// WHERE 1=1 lets each filter append its condition with AND, whether or not another came before.
// The items are counted in a subquery, so an invoice keeps one row however many lines it has, and
// one without lines shows 0.
constexpr std::string_view kSummarySelect =
    "SELECT pi.id, pi.invoice_number, pi.supplier_invoice_ref, pi.supplier_id, s.name, "
    "pi.invoice_date, pi.due_date, pi.status, pi.total_cost_cents, pi.paid_amount_cents, "
    "pi.payment_status, (SELECT COUNT(*) FROM purchase_invoice_items i WHERE "
    "i.purchase_invoice_id = pi.id) AS item_count, pi.created_at "
    "FROM purchase_invoices pi JOIN suppliers s ON s.id = pi.supplier_id WHERE 1=1";

// An overpaid invoice has nothing left to pay: 1000 cents with 1200 paid gives 0, not -200. A
// difference that does not fit 64 bits gives 0 as well.
std::int64_t remaining(std::int64_t total, std::int64_t paid) {
    std::int64_t left = 0;
    if (__builtin_sub_overflow(total, paid, &left) || left < 0) return 0;
    return left;
}

void require_purchases(const auth::SessionUser& user) {
    permissions::require_screen(user, detail::kPurchasesScreen);
}

}  // namespace

// Reads the header first, so an unknown id throws before the items are looked at. It checks no
// screen; a caller that needs a permission check makes it itself.
PurchaseInvoiceDto get_purchase_invoice(db::Connection& conn, std::int64_t id) {
    PurchaseInvoiceDto out;
    {
        auto st = conn.cached(kHeaderSelect);
        st.bind(1, id);
        if (!st.step()) throw core::AppError::PurchaseInvoiceNotFound(id);
        // The indexes follow kHeaderSelect. The remaining amount is filled in below, once total
        // and paid are known, and the stored basis points become a percentage again: 1250 is 12.5.
        out = PurchaseInvoiceDto{
            .id = db::column_int64(st, 0),
            .invoice_number = db::column_text(st, 1),
            .supplier_invoice_ref = db::column_opt_text(st, 2),
            .supplier_id = db::column_int64(st, 3),
            .supplier_name = db::column_text(st, 4),
            .invoice_date = db::column_text(st, 5),
            .due_date = db::column_opt_text(st, 6),
            .status = db::column_text(st, 7),
            .subtotal_cents = db::column_int64(st, 8),
            .tax_cents = db::column_int64(st, 9),
            .total_cost_cents = db::column_int64(st, 10),
            .paid_amount_cents = db::column_int64(st, 11),
            .remaining_amount_cents = 0,
            .payment_status = db::column_text(st, 12),
            .notes = db::column_opt_text(st, 13),
            .received_at = db::column_opt_text(st, 14),
            .received_by_user_id = column_opt_int64(st, 15),
            .created_by_user_id = db::column_int64(st, 16),
            .created_at = db::column_text(st, 17),
            .updated_at = db::column_text(st, 18),
            .items = {},
            .discount_percent = static_cast<double>(db::column_int64(st, 19)) / 100.0,
            .discount_amount_cents = db::column_int64(st, 20),
            .discount_cents = db::column_int64(st, 21),
        };
        out.remaining_amount_cents = remaining(out.total_cost_cents, out.paid_amount_cents);
    }
    auto st = conn.cached(kItemsSelect);
    st.bind(1, id);
    while (st.step()) {
        // The indexes follow kItemsSelect.
        out.items.push_back(PurchaseInvoiceItemDto{
            .id = db::column_int64(st, 0),
            .purchase_invoice_id = db::column_int64(st, 1),
            .raw_material_id = db::column_int64(st, 2),
            .raw_material_name = db::column_text(st, 3),
            .raw_material_sku = db::column_text(st, 4),
            .base_unit = db::column_text(st, 5),
            .quantity_milli = db::column_int64(st, 6),
            .unit_cost_milli_cents = db::column_int64(st, 7),
            .line_total_cents = db::column_int64(st, 8),
            .notes = db::column_opt_text(st, 9),
            .created_at = db::column_text(st, 10),
            .discount_percent = static_cast<double>(db::column_int64(st, 11)) / 100.0,
            .gross_total_cents = db::column_int64(st, 12),
            .discount_cents = db::column_int64(st, 13),
            .net_unit_cost_milli_cents = db::column_int64(st, 14),
        });
    }
    return out;
}

// Lists the newest invoices first, without a limit on the count. Only fixed conditions go into the
// SQL text; the filter's values are bound, so their content cannot change the statement. Both
// dates are inclusive and compared as text, which gives calendar order for dates written year
// first.
std::vector<PurchaseInvoiceSummaryDto> list_purchase_invoices(
    db::Connection& conn, const ListPurchaseInvoicesFilterDto& filter) {
    std::string sql(kSummarySelect);
    if (filter.supplier_id) sql += " AND pi.supplier_id = ?";
    if (filter.status) sql += " AND pi.status = ?";
    if (filter.payment_status) sql += " AND pi.payment_status = ?";
    if (filter.from_date) sql += " AND pi.invoice_date >= ?";
    if (filter.to_date) sql += " AND pi.invoice_date <= ?";
    sql += " ORDER BY pi.id DESC";
    auto st = conn.cached(sql);
    int index = 0;
    if (filter.supplier_id) st.bind(++index, *filter.supplier_id);
    // The array must keep the order in which the conditions were appended, because the
    // placeholders are numbered by position. With only status and to_date set, status takes 1 and
    // to_date takes 2.
    for (const auto* text :
         {&filter.status, &filter.payment_status, &filter.from_date, &filter.to_date}) {
        if (*text) st.bind(++index, **text);
    }
    std::vector<PurchaseInvoiceSummaryDto> out;
    while (st.step()) {
        PurchaseInvoiceSummaryDto row{
            .id = db::column_int64(st, 0),
            .invoice_number = db::column_text(st, 1),
            .supplier_invoice_ref = db::column_opt_text(st, 2),
            .supplier_id = db::column_int64(st, 3),
            .supplier_name = db::column_text(st, 4),
            .invoice_date = db::column_text(st, 5),
            .due_date = db::column_opt_text(st, 6),
            .status = db::column_text(st, 7),
            .total_cost_cents = db::column_int64(st, 8),
            .paid_amount_cents = db::column_int64(st, 9),
            .remaining_amount_cents = 0,
            .payment_status = db::column_text(st, 10),
            .item_count = static_cast<std::uint64_t>(db::column_int64(st, 11)),
            .created_at = db::column_text(st, 12),
        };
        row.remaining_amount_cents = remaining(row.total_cost_cents, row.paid_amount_cents);
        out.push_back(std::move(row));
    }
    return out;
}

// Writes the header, its items and an audit row, and returns the new id. It neither checks the
// screen nor opens a transaction: the caller does both, as create_purchase_invoice shows, since a
// failure between the inserts would otherwise leave an invoice without all its lines.
std::int64_t insert_purchase_invoice(db::Connection& conn, const CreatePurchaseInvoiceDto& input,
                                     const auth::SessionUser& user) {
    check_items(input.items);
    // One time is taken for the whole call, so header, items and audit row carry the same one.
    const std::string time = time_text::now_utc_sql();
    std::string date(helpers::trim_white_space(input.invoice_date));
    // A blank date becomes the current UTC day, the first ten characters of that time.
    if (date.empty()) date = time.substr(0, 10);
    bounds::check(bounds::kDate, date);
    if (input.due_date) bounds::check(bounds::kDate, *input.due_date);
    const auto ref = reference_of(input.supplier_invoice_ref);

    require_active_supplier(conn, input.supplier_id);
    // A new invoice has no id yet; 0 excludes no row, as the ids SQLite assigns start at 1.
    if (ref && ref_used(conn, input.supplier_id, *ref, 0)) {
        throw core::AppError::DuplicateSupplierInvoiceRef(*ref);
    }
    // Pricing comes before the materials are looked up, so a bad percentage or discount is
    // reported ahead of an unknown material, and that ahead of a total too large to hold.
    PricedDraft d = price_draft(input.items, input.discount_percent, input.discount_amount_cents);
    for (const auto& item : input.items) require_active_material(conn, item.raw_material_id);
    add_tax(d, input.tax_cents);

    const std::string number = document_number("PO");
    // A new invoice starts as an unpaid draft with nothing paid. ?11 is used twice, so created_at
    // and updated_at begin equal. subtotal_cents is the gross value, while total_cost_cents is the
    // net after all discounts plus tax.
    db::run(conn,
            "INSERT INTO purchase_invoices (invoice_number, supplier_invoice_ref, supplier_id, "
            "invoice_date, due_date, status, subtotal_cents, tax_cents, total_cost_cents, "
            "paid_amount_cents, payment_status, notes, created_by_user_id, created_at, "
            "updated_at, discount_percent_bp, discount_amount_cents, discount_cents) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 'DRAFT', ?6, ?7, ?8, 0, 'UNPAID', ?9, ?10, ?11, ?11, "
            "?12, ?13, ?14)",
            number, ref, input.supplier_id, date, detail::trimmed(input.due_date),
            d.priced.subtotal_cents, d.tax_cents, d.total_cents, detail::trimmed(input.notes),
            user.user_id, time, d.invoice_bp, d.discount_amount_cents, d.priced.discount_cents);
    // Has to be read before the items go in, because every further insert on this connection
    // changes it.
    const auto id = conn.last_insert_rowid();
    insert_items(conn, id, input.items, d, time);
    detail::insert_audit(conn, user.user_id, "CREATE", kEntity, id,
                         {{"invoice_number", number}, {"total_cents", d.total_cents}}, time);
    return id;
}

// The screen is required before anything is read or written. The id outlives the inner block so
// that the invoice can be read back once the transaction has been committed, with supplier and
// material names joined in.
PurchaseInvoiceDto create_purchase_invoice(db::Connection& conn,
                                           const CreatePurchaseInvoiceDto& input,
                                           const auth::SessionUser& user) {
    require_purchases(user);
    std::int64_t id = 0;
    {
        db::Transaction tx(conn);
        id = insert_purchase_invoice(conn, input, user);
        tx.commit();
    }
    return get_purchase_invoice(conn, id);
}

// Replaces a draft's header values and all its lines. The supplier and the invoice number stay as
// they were stored; neither is part of the UPDATE.
PurchaseInvoiceDto update_purchase_invoice(db::Connection& conn,
                                           const UpdatePurchaseInvoiceDto& input,
                                           const auth::SessionUser& user) {
    require_purchases(user);
    kept::hold(conn, input, input.id);
    check_items(input.items);
    const std::string time = time_text::now_utc_sql();
    const auto ref = reference_of(input.supplier_invoice_ref);
    {
        db::Transaction tx(conn);
        // The status is read inside the transaction that does the writing, so the draft check
        // applies to the row that is about to change.
        auto st = conn.cached(
            "SELECT status, supplier_id, invoice_date FROM purchase_invoices WHERE id = ?1");
        st.bind(1, input.id);
        if (!st.step()) throw core::AppError::PurchaseInvoiceNotFound(input.id);
        const std::string status = db::column_text(st, 0);
        const std::int64_t supplier_id = db::column_int64(st, 1);
        const std::string stored_date = db::column_text(st, 2);
        // The values are copied out by now; resetting ends the read before the same connection
        // goes on to write.
        st.reset();
        // Only a draft may be edited. The error carries the current status and the attempted step.
        if (status != "DRAFT") {
            throw core::AppError::InvalidPurchaseInvoiceTransition(status, "DRAFT_UPDATE");
        }
        // The reference is checked against the stored supplier. Passing the invoice's own id lets
        // it be saved again with its reference unchanged.
        if (ref && ref_used(conn, supplier_id, *ref, input.id)) {
            throw core::AppError::DuplicateSupplierInvoiceRef(*ref);
        }
        // Priced afresh from the input, so no amount of the earlier version is carried over.
        PricedDraft d =
            price_draft(input.items, input.discount_percent, input.discount_amount_cents);
        add_tax(d, input.tax_cents);
        // A date cleared on the form keeps the invoice's date rather than storing none.
        std::string date(helpers::trim_white_space(input.invoice_date));
        if (date.empty()) date = stored_date;
        bounds::check(bounds::kDate, date);
        if (input.due_date) bounds::check(bounds::kDate, *input.due_date);
        db::run(conn,
                "UPDATE purchase_invoices SET supplier_invoice_ref = ?1, invoice_date = ?2, "
                "due_date = ?3, subtotal_cents = ?4, tax_cents = ?5, total_cost_cents = ?6, "
                "notes = ?7, updated_at = ?8, discount_percent_bp = ?9, "
                "discount_amount_cents = ?10, discount_cents = ?11 WHERE id = ?12",
                ref, date, detail::trimmed(input.due_date), d.priced.subtotal_cents, d.tax_cents,
                d.total_cents, detail::trimmed(input.notes), time, d.invoice_bp,
                d.discount_amount_cents, d.priced.discount_cents, input.id);
        // The old lines must go before the new ones are inserted, as this DELETE would take both.
        // Lines are not matched up with their earlier versions: each save gives them new ids and a
        // new created_at.
        db::run(conn, "DELETE FROM purchase_invoice_items WHERE purchase_invoice_id = ?1",
                input.id);
        insert_items(conn, input.id, input.items, d, time);
        // The audit row records the new total only, not the earlier one.
        detail::insert_audit(conn, user.user_id, "UPDATE", kEntity, input.id,
                             {{"total_cents", d.total_cents}}, time);
        // Last of all, so that an error thrown by any step above never reaches the commit.
        tx.commit();
    }
    return get_purchase_invoice(conn, input.id);
}

}  // namespace purchasing
