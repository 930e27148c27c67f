#pragma once
// Payments to suppliers from the purchases screen (cash from a drawer or a safe, transfer,
// cheque), optionally against one received invoice, and the payables summary.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/purchasing/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace purchasing {

// Screen "PURCHASES". One transaction writes the payment, advances the invoice's paid amount,
// lowers the supplier's balance with its ledger row, and for drawer cash the shift's pay-out;
// drawer cash follows the drawer rule (a cashier only from their own open shift, never more
// than the drawer's expected cash). A used idempotency key is refused. Throws
// core::AppError::AccessDenied, NegativeAmount, InvalidPaymentConfiguration,
// ActiveShiftRequired, InsufficientDrawerCash, DuplicatePaymentKey, SupplierNotFound,
// SupplierInactive, PurchaseInvoiceNotFound, InvalidInventoryAdjustment,
// InvoicePaymentExceedsBalance, ArithmeticOverflow, Database.
SupplierPaymentDto record_supplier_payment(db::Connection& conn, const auth::SessionUser& user,
                                           const RecordSupplierPaymentDto& input);

// The four figures of the purchases screen; a failing query fails the whole summary (never a
// silent 0). Throws core::AppError::Database.
PayableSummaryDto get_payable_summary(db::Connection& conn);

// One payment with its supplier's name. A missing row is core::AppError::Database
// "Query returned no rows".
SupplierPaymentDto get_supplier_payment(db::Connection& conn, std::int64_t id);

// The supplier's payments without an invoice, newest first, at most `limit`. Throws
// core::AppError::Database.
std::vector<SupplierPaymentDto> list_unlinked_payments(db::Connection& conn,
                                                       std::int64_t supplier_id, int limit);

// Adds a payment to a received invoice's paid amount: "PAID" once it reaches the total, else
// "PARTIALLY_PAID". The caller has checked that the amount fits the remainder; runs on its
// transaction. Throws core::AppError::Database.
void add_invoice_payment(db::Connection& conn, std::int64_t invoice_id, std::int64_t total_cents,
                         std::int64_t paid_cents, std::int64_t amount_cents,
                         const std::string& time);

// The first open shift of the cashier, if any. Throws core::AppError::Database.
std::optional<std::int64_t> open_shift_of_cashier(db::Connection& conn, std::int64_t user_id);

}  // namespace purchasing
