/*
 * Turns a signed amount into a supplier's new balance, and builds dated document codes. The
 * balance is read, computed here and written back as a plain value, so the caller's transaction
 * must span the whole call, or a change made in between would be overwritten.
 */
#include "application/purchasing/ledger.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "application/auth/token.hpp"
#include "application/purchasing/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchasing {

std::int64_t post_supplier_entry(db::Connection& conn, const SupplierPosting& p) {
    const auto balance = db::query_value<std::int64_t>(
        conn, "SELECT current_balance_cents FROM suppliers WHERE id = ?1", p.supplier_id);
    if (!balance) throw core::AppError::SupplierNotFound(p.supplier_id);
    std::int64_t after = 0;
    // The sum is checked before either write, so an overflow leaves no row behind. A balance of
    // 5000 with an amount of -2000 gives 3000, stored both in the ledger row and on the supplier.
    if (__builtin_add_overflow(*balance, p.amount_cents, &after)) {
        throw core::AppError::ArithmeticOverflow(core::texts::purchasing::kBalanceOverflow);
    }
    db::run(conn,
            "INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, "
            "balance_after_cents, reference_type, reference_id, notes, user_id, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
            p.supplier_id, p.entry_type, p.amount_cents, after, p.reference_type,
            std::to_string(p.reference_id), p.notes, p.user_id, p.created_at);
    db::run(conn, "UPDATE suppliers SET current_balance_cents = ?1, updated_at = ?2 WHERE id = ?3",
            after, p.created_at, p.supplier_id);
    return after;
}

std::string document_number(std::string_view prefix) {
    std::string date = time_text::now_utc_sql().substr(0, 10);
    std::erase(date, '-');
    // Six characters do not guarantee a unique code; nothing here looks for an earlier use.
    std::string code = auth::new_session_token().substr(0, 6);
    std::ranges::transform(code, code.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return fmt::format("{}-{}-{}", prefix, date, code);
}

}  // namespace purchasing
