#pragma once
// Purchase invoices: drafting and rewriting drafts, reading one back with its lines and
// listing them, cancelling a draft and receiving it into stock exactly once.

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

// Throws core::AppError::PurchaseInvoiceNotFound, Database.
PurchaseInvoiceDto get_purchase_invoice(db::Connection& conn, std::int64_t id);

// Every matching invoice, the newest first; the filters are compared as given. Throws
// core::AppError::Database.
std::vector<PurchaseInvoiceSummaryDto> list_purchase_invoices(
    db::Connection& conn, const ListPurchaseInvoicesFilterDto& filter);

// The draft's checks, pricing and rows on the caller's open transaction (the import calls it
// once per invoice inside its own); returns the new id. Checks neither session nor screen.
// Throws core::AppError::EmptyPurchaseInvoice, NegativeAmount, DuplicateInvoiceRawMaterial,
// SupplierNotFound, SupplierInactive, DuplicateSupplierInvoiceRef, Validation,
// RawMaterialNotFound, RawMaterialInactive, ArithmeticOverflow, Database.
std::int64_t insert_purchase_invoice(db::Connection& conn, const CreatePurchaseInvoiceDto& input,
                                     const auth::SessionUser& user);

// Screen "PURCHASES"; each answers the invoice read after COMMIT. The update replaces the
// header and every line of a draft. Throws what insert_purchase_invoice throws and
// core::AppError::AccessDenied, PurchaseInvoiceNotFound, InvalidPurchaseInvoiceTransition.
PurchaseInvoiceDto create_purchase_invoice(db::Connection& conn,
                                           const CreatePurchaseInvoiceDto& input,
                                           const auth::SessionUser& user);
PurchaseInvoiceDto update_purchase_invoice(db::Connection& conn,
                                           const UpdatePurchaseInvoiceDto& input,
                                           const auth::SessionUser& user);

// Screen "PURCHASES". A draft becomes "CANCELLED", the reason kept in the audit row only.
// Throws core::AppError::AccessDenied, PurchaseInvoiceNotFound,
// InvalidPurchaseInvoiceTransition, Database.
PurchaseInvoiceDto cancel_purchase_invoice(db::Connection& conn, std::int64_t id,
                                           const std::optional<std::string>& reason,
                                           const auth::SessionUser& user);

// Screen "PURCHASES". One transaction raises each line's stock at its weighted average cost
// with a "PURCHASE" movement, posts the total to the supplier's ledger (none for a total of
// 0) and marks the draft "RECEIVED". Throws core::AppError::AccessDenied,
// PurchaseInvoiceNotFound, PurchaseInvoiceAlreadyReceived, InvalidPurchaseInvoiceTransition,
// EmptyPurchaseInvoice, NegativeAmount, ArithmeticOverflow, Database.
PurchaseInvoiceDto receive_purchase_invoice(db::Connection& conn, std::int64_t id,
                                            const auth::SessionUser& user);

}  // namespace purchasing
