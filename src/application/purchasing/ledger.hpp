#pragma once
// The supplier's payable balance and its ledger, which always move together: every change of
// suppliers.current_balance_cents is one supplier_ledger row carrying the balance after it.
// Receiving an invoice, a payment and a drawer payment all post through here.

#include <cstdint>
#include <string>
#include <string_view>

namespace db {
class Connection;
}  // namespace db

namespace purchasing {

// SupplierLedgerEntryType and the source documents of its rows.
inline constexpr std::string_view kEntryInvoice = "INVOICE";
inline constexpr std::string_view kEntryPayment = "PAYMENT";
inline constexpr std::string_view kRefPurchaseInvoice = "PURCHASE_INVOICE";
inline constexpr std::string_view kRefSupplierPayment = "SUPPLIER_PAYMENT";

struct SupplierPosting {
    std::int64_t supplier_id = 0;
    std::string_view entry_type{};
    std::int64_t amount_cents = 0;  // signed change of the balance, never 0
    std::string_view reference_type{};
    std::int64_t reference_id = 0;
    std::string notes{};
    std::int64_t user_id = 0;
    std::string_view created_at{};
};

// Reads the balance, appends the row with the new balance and stores it on the supplier, on
// the caller's open transaction; returns the new balance. Throws
// core::AppError::ArithmeticOverflow ("Supplier balance overflow"), SupplierNotFound,
// Database (a second row of one purchase invoice is refused by its unique index).
std::int64_t post_supplier_entry(db::Connection& conn, const SupplierPosting& posting);

// "{prefix}-{UTC date as %Y%m%d}-{six upper-case hex digits of a new version-4 UUID}": the
// store's own numbers of purchase invoices ("PO") and supplier payments ("SPAY").
std::string document_number(std::string_view prefix);

}  // namespace purchasing
