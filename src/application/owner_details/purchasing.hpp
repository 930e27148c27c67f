/*
 * Declares three row types and the two reads that return them by value over a caller's connection.
 * Each type pairs its members with JSON keys in a constexpr `fields` tuple, the form the
 * `core::field` and `core::to_json` names brought in here work with. The two reads cut time
 * differently: purchases go by invoice day with both ends included, or by a later change, while
 * payments go by creation time in UTC with the end excluded. The same period therefore needs
 * different bounds for each.
 */
#pragma once
// The purchasing records of the owner-details push: the purchase invoices with their lines as
// purchasing stored and priced them, and the payments made to suppliers. Read-only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace db {
// Connection appears below only by reference, so this forward declaration is enough and includers
// do not pull in the database header.
class Connection;
}  // namespace db

namespace owner_details {

using core::field;
using core::to_json;

// Amounts are integers throughout, so sums stay exact; only the percentage is a floating-point
// value.
struct PurchaseLineDetailDto {
    std::string name;
    std::string unit;
    // In thousandths of the unit: 1500 stands for 1.5.
    std::int64_t quantity_milli = 0;
    std::int64_t unit_cost_milli_cents = 0;
    double discount_percent = 0;
    std::int64_t gross_cents = 0;
    std::int64_t discount_cents = 0;
    std::int64_t net_cents = 0;
    // Held in thousandths of a cent so that a price per unit keeps what whole cents would lose:
    // 1000 cents over 3 units is 333333 here, against 333 in cents.
    std::int64_t net_unit_cost_milli_cents = 0;

    using D = PurchaseLineDetailDto;
    // The keys are written out apart from the member names, so renaming a member leaves the JSON
    // as it was. A new member stays out of the JSON until it is listed here.
    static constexpr auto fields =
        std::tuple{field("name", &D::name),
                   field("unit", &D::unit),
                   field("quantityMilli", &D::quantity_milli),
                   field("unitCostMilliCents", &D::unit_cost_milli_cents),
                   field("discountPercent", &D::discount_percent),
                   field("grossCents", &D::gross_cents),
                   field("discountCents", &D::discount_cents),
                   field("netCents", &D::net_cents),
                   field("netUnitCostMilliCents", &D::net_unit_cost_milli_cents)};
};

// Owns all its text and lines, so a result stays valid after the statement that produced it is
// reset or gone.
struct PurchaseDetailDto {
    std::int64_t id = 0;
    std::string number;
    // Empty optional when there is no such reference, which keeps "none" distinct from an empty
    // text; `number` is required and separate.
    std::optional<std::string> supplier_ref;
    std::int64_t supplier_id = 0;
    std::string supplier;
    std::string date;
    std::string status;
    // Optional, like `received_by`, because invoices of every status are listed, including those
    // with no receipt to report.
    std::optional<std::string> received_at;
    std::optional<std::string> received_by;
    std::string created_by;
    std::int64_t subtotal_cents = 0;
    double discount_percent = 0;
    std::int64_t discount_cents = 0;
    std::int64_t tax_cents = 0;
    std::int64_t total_cents = 0;
    std::int64_t paid_cents = 0;
    std::string payment_status;
    std::optional<std::string> notes;
    // An invoice without lines keeps an empty vector; it is not a reason to leave the invoice out.
    std::vector<PurchaseLineDetailDto> lines;

    using D = PurchaseDetailDto;
    // `lines` nests a second type, so the conversion of an invoice depends on
    // PurchaseLineDetailDto having its own `fields`.
    static constexpr auto fields = std::tuple{field("id", &D::id),
                                              field("number", &D::number),
                                              field("supplierRef", &D::supplier_ref),
                                              field("supplierId", &D::supplier_id),
                                              field("supplier", &D::supplier),
                                              field("date", &D::date),
                                              field("status", &D::status),
                                              field("receivedAt", &D::received_at),
                                              field("receivedBy", &D::received_by),
                                              field("createdBy", &D::created_by),
                                              field("subtotalCents", &D::subtotal_cents),
                                              field("discountPercent", &D::discount_percent),
                                              field("discountCents", &D::discount_cents),
                                              field("taxCents", &D::tax_cents),
                                              field("totalCents", &D::total_cents),
                                              field("paidCents", &D::paid_cents),
                                              field("paymentStatus", &D::payment_status),
                                              field("notes", &D::notes),
                                              field("lines", &D::lines)};
};

struct SupplierPaymentDetailDto {
    std::int64_t id = 0;
    std::string number;
    std::int64_t supplier_id = 0;
    std::string supplier;
    // A local day, so it can differ from the UTC day used to select the payment: at an offset of
    // 10800 seconds, 22:30 UTC on the 1st belongs to the 2nd.
    std::string date;
    std::string at;
    std::int64_t amount_cents = 0;
    std::string method;
    // Empty when the payment names no invoice, so readers cannot count on matching each payment to
    // a purchase.
    std::optional<std::string> invoice_number;
    std::optional<std::string> notes;
    std::string by;

    using D = SupplierPaymentDetailDto;
    static constexpr auto fields = std::tuple{field("id", &D::id),
                                              field("number", &D::number),
                                              field("supplierId", &D::supplier_id),
                                              field("supplier", &D::supplier),
                                              field("date", &D::date),
                                              field("at", &D::at),
                                              field("amountCents", &D::amount_cents),
                                              field("method", &D::method),
                                              field("invoiceNumber", &D::invoice_number),
                                              field("notes", &D::notes),
                                              field("by", &D::by)};
};

// The first 10 bytes of a stored invoice date when they are a whole calendar date
// "%Y-%m-%d", else "1970-01-01".
std::string invoice_day(std::string_view stored);

// Invoices of every status whose invoice day lies in [from_day, to_day], or changed at or
// after `changed_since`; newest invoice date first, then highest id. Throws
// core::AppError::Database.
std::vector<PurchaseDetailDto> purchases(db::Connection& conn, const std::string& from_day,
                                         const std::string& to_day,
                                         const std::optional<std::string>& changed_since);

// The supplier payments created in [from_utc, to_utc), newest first; local days at the offset.
// Throws core::AppError::Database.
std::vector<SupplierPaymentDetailDto> supplier_payments(db::Connection& conn,
                                                        const std::string& from_utc,
                                                        const std::string& to_utc,
                                                        std::int32_t utc_offset_seconds);

}  // namespace owner_details
