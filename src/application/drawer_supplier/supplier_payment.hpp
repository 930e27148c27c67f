#pragma once
// A supplier paid in cash straight from a shift's drawer, before the invoice is entered; the
// payment is linked to the received invoice later. A repeated call under the same key (a retry
// after a lost reply) answers the payment stored under it.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/purchasing/records.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace drawer_supplier {

using core::field;
using core::to_json;

struct DrawerSupplierPaymentDto {
    std::optional<std::int64_t> supplier_id{};
    std::optional<std::string> supplier_name{};  // used without an id; created when unknown
    std::int64_t amount_cents = 0;
    std::optional<std::string> notes{};
    std::optional<std::int64_t> shift_id{};  // the caller's active shift when not given
    std::optional<std::string> idempotency_key{};

    static constexpr auto fields = std::tuple{
        field("supplierId", &DrawerSupplierPaymentDto::supplier_id, bounds::kLookedUpId),
        field("supplierName", &DrawerSupplierPaymentDto::supplier_name,
              bounds::kDrawerSupplierName),
        field("amountCents", &DrawerSupplierPaymentDto::amount_cents, bounds::kAmountCents),
        field("notes", &DrawerSupplierPaymentDto::notes, bounds::kDrawerSupplierNote),
        field("shiftId", &DrawerSupplierPaymentDto::shift_id, bounds::kLookedUpId),
        field("idempotencyKey", &DrawerSupplierPaymentDto::idempotency_key, bounds::kRequestKey)};
};

// The shift's rule (a cashier only from their own open shift), an open shift's drawer must
// hold the amount, a closed shift's stored expected cash follows the payment. A key already
// stored answers that payment when it is a drawer payment of the same caller and request, and
// is core::AppError::Validation otherwise. A supplier named but not yet known is created for a
// role that may open the suppliers screen. Throws core::AppError::Validation, AccessDenied,
// InsufficientDrawerCash, SupplierNotFound, SupplierInactive, the errors of
// shifts::expected_drawer_cash, ArithmeticOverflow, Database.
purchasing::SupplierPaymentDto pay_supplier_from_drawer(db::Connection& conn,
                                                        const DrawerSupplierPaymentDto& input,
                                                        const auth::SessionUser& user);

// Attaches an unlinked payment to a received invoice of its supplier, adding to what the
// invoice has been paid (no ledger row: the payment moved the balance already). Screen
// "PURCHASES". Throws core::AppError::AccessDenied, Validation, PurchaseInvoiceNotFound,
// Database.
purchasing::SupplierPaymentDto link_drawer_payment_to_invoice(db::Connection& conn,
                                                              std::int64_t payment_id,
                                                              std::int64_t invoice_id,
                                                              const auth::SessionUser& user);

// The supplier's payments of every method without an invoice, newest first, at most 200.
std::vector<purchasing::SupplierPaymentDto> list_unlinked_drawer_payments(db::Connection& conn,
                                                                          std::int64_t supplier_id);

}  // namespace drawer_supplier
