/*
 * Turns purchase invoices and supplier payments into records, newest first. Invoices are read in
 * two passes, headers and then the lines of each one by its id, while payments need a single
 * query. The two select time differently: invoices by calendar day with both ends included, or by
 * a recent change, and payments by a UTC window whose end is excluded. Percentages leave as
 * decimals, and money stays in whole cents.
 */
#include "application/owner_details/purchasing.hpp"

#include <utility>

#include "core/sqlite_time.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

// 1250 basis points become 12.5; the cast comes before the division because integer division would
// drop the half.
double percent(std::int64_t basis_points) { return static_cast<double>(basis_points) / 100.0; }

}  // namespace

// Keeps the day part of a stored date, so "2024-05-01 10:30:00" gives "2024-05-01". Text that is
// too short, such as "2024-5-1", or that does not parse gives 1970-01-01, so the invoice is still
// listed, with a recognisable placeholder day.
std::string invoice_day(std::string_view stored) {
    constexpr std::string_view kNone = "1970-01-01";
    // The tenth byte must end a character: the next one may not be a continuation byte.
    if (stored.size() < 10 ||
        (stored.size() > 10 && (static_cast<unsigned char>(stored[10]) & 0xC0) == 0x80))
        return std::string(kNone);
    // Read strictly: four year digits and two of month and day, no sign nor blank in them.
    const std::string_view day = stored.substr(0, 10);
    return time_text::parse_iso_date(day) ? std::string(day) : std::string(kNone);
}

// An invoice qualifies by its day or, when changed_since is given, by an update at or after that
// moment, even if its day lies outside the range. With no changed_since the second condition is
// false and only the days count. Both days are compared as text on the first ten characters, so
// they must be written as YYYY-MM-DD.
std::vector<PurchaseDetailDto> purchases(db::Connection& conn, const std::string& from_day,
                                         const std::string& to_day,
                                         const std::optional<std::string>& changed_since) {
    std::vector<PurchaseDetailDto> out;
    {
        // The supplier is an inner join, so an invoice needs its supplier row to appear, while a
        // missing receiver gives null and a missing creator a dash. Sorting uses the stored date
        // text, not the day cleaned by invoice_day.
        auto st = conn.cached(
            "SELECT pi.id, pi.invoice_number, pi.supplier_invoice_ref, pi.supplier_id, s.name, "
            "pi.invoice_date, pi.status, CASE WHEN pi.received_at IS NULL THEN NULL ELSE "
            "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(pi.received_at)) END, ru.full_name, "
            "COALESCE(cu.full_name, '—'), pi.subtotal_cents, pi.discount_percent_bp, "
            "pi.discount_cents, pi.tax_cents, pi.total_cost_cents, pi.paid_amount_cents, "
            "pi.payment_status, pi.notes FROM purchase_invoices pi JOIN suppliers s ON s.id = "
            "pi.supplier_id LEFT JOIN users ru ON ru.id = pi.received_by_user_id LEFT JOIN users "
            "cu ON cu.id = pi.created_by_user_id WHERE substr(pi.invoice_date, 1, 10) BETWEEN ?1 "
            "AND ?2 OR (?3 IS NOT NULL AND datetime(pi.updated_at) >= datetime(?3)) "
            "ORDER BY pi.invoice_date DESC, pi.id DESC");
        st.bind_all(from_day, to_day, changed_since);
        // The record is filled by position: the select list, the column numbers and the field
        // order of PurchaseDetailDto have to change together.
        while (st.step())
            out.push_back({db::column_int64(st, 0),
                           db::column_text(st, 1),
                           db::column_opt_text(st, 2),
                           db::column_int64(st, 3),
                           db::column_text(st, 4),
                           invoice_day(db::column_text(st, 5)),
                           db::column_text(st, 6),
                           db::column_opt_text(st, 7),
                           db::column_opt_text(st, 8),
                           db::column_text(st, 9),
                           db::column_int64(st, 10),
                           percent(db::column_int64(st, 11)),
                           db::column_int64(st, 12),
                           db::column_int64(st, 13),
                           db::column_int64(st, 14),
                           db::column_int64(st, 15),
                           db::column_text(st, 16),
                           db::column_opt_text(st, 17),
                           {}});
    }
    // Two amounts have a fallback for rows where they are not above zero: a gross total of 0 with
    // a line total of 4500 is sent as 4500, and a missing net unit cost is replaced by the plain
    // unit cost.
    auto lines = conn.cached(
        "SELECT rm.name, rm.base_unit, pii.quantity_milli, pii.unit_cost_milli_cents, "
        "pii.discount_percent_bp, CASE WHEN pii.gross_total_cents > 0 THEN pii.gross_total_cents "
        "ELSE pii.line_total_cents END, pii.discount_cents, pii.line_total_cents, CASE WHEN "
        "pii.net_unit_cost_milli_cents > 0 THEN pii.net_unit_cost_milli_cents ELSE "
        "pii.unit_cost_milli_cents END FROM purchase_invoice_items pii JOIN raw_materials rm ON "
        "rm.id = pii.raw_material_id WHERE pii.purchase_invoice_id = ?1 ORDER BY pii.id");
    // Runs after the header query has finished; the same statement is reset and rebound for each
    // invoice, and one without lines keeps an empty list.
    for (auto& invoice : out) {
        lines.reset();
        lines.bind_all(invoice.id);
        while (lines.step())
            invoice.lines.push_back({db::column_text(lines, 0), db::column_text(lines, 1),
                                     db::column_int64(lines, 2), db::column_int64(lines, 3),
                                     percent(db::column_int64(lines, 4)),
                                     db::column_int64(lines, 5), db::column_int64(lines, 6),
                                     db::column_int64(lines, 7), db::column_int64(lines, 8)});
    }
    return out;
}

// The day of a payment is local while its time stays in UTC: at an offset of 7200 seconds, a
// payment made at 22:30 UTC on 1 May is dated 2 May.
std::vector<SupplierPaymentDetailDto> supplier_payments(db::Connection& conn,
                                                        const std::string& from_utc,
                                                        const std::string& to_utc,
                                                        std::int32_t utc_offset_seconds) {
    // The invoice is a left join, so a payment not tied to one is still listed, with a null
    // invoice number.
    auto st = conn.cached(
        "SELECT sp.id, sp.payment_number, sp.supplier_id, s.name, date(datetime(sp.created_at), "
        "?3), strftime('%Y-%m-%dT%H:%M:%SZ', datetime(sp.created_at)), sp.amount_cents, "
        "sp.payment_method, pi.invoice_number, sp.notes, COALESCE(u.full_name, '—') FROM "
        "supplier_payments sp JOIN suppliers s ON s.id = sp.supplier_id LEFT JOIN "
        "purchase_invoices pi ON pi.id = sp.purchase_invoice_id LEFT JOIN users u ON u.id = "
        "sp.user_id WHERE datetime(sp.created_at) >= ?1 AND datetime(sp.created_at) < ?2 "
        "ORDER BY sp.id DESC");
    st.bind_all(from_utc, to_utc, time_text::sqlite_offset_modifier(utc_offset_seconds));
    std::vector<SupplierPaymentDetailDto> out;
    // The day and time columns are date-function results that may be NULL, so they are read as
    // optional and fall back to ""; the invoice number and notes keep their null.
    while (st.step())
        out.push_back({db::column_int64(st, 0), db::column_text(st, 1), db::column_int64(st, 2),
                       db::column_text(st, 3), db::column_opt_text(st, 4).value_or(""),
                       db::column_opt_text(st, 5).value_or(""), db::column_int64(st, 6),
                       db::column_text(st, 7), db::column_opt_text(st, 8),
                       db::column_opt_text(st, 9), db::column_text(st, 10)});
    return out;
}

}  // namespace owner_details
