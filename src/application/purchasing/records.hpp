/*
 * Carries supplier, invoice and payment data between the screens' JSON and the purchasing
 * services. Each record is a plain struct whose static `fields` tuple ties a camelCase JSON name
 * to a member; CashDrawerSource, a single text, has none. Incoming records add bounds to nearly
 * all entries, and the two edit records also name the stored column and table a value is compared
 * with. Outgoing records list names alone, as their values come from the application itself. An
 * std::optional stands for a value that may be absent, which is not the same as an empty text or a
 * 0.
 */
#pragma once
// The records of suppliers, purchase invoices and supplier payments, as the suppliers and
// purchases screens send and receive them. Money is cents, quantities thousandths of the base
// unit (_milli), unit costs thousandths of a cent per base unit (_milli_cents).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace purchasing {

using core::field;
using core::kept_field;
using core::to_json;

// ---- what the commands receive ----

struct CreateSupplierDto {
    // The one text a new supplier must have a place for; the others are optional and can be left
    // out.
    std::string name{};
    std::optional<std::string> contact_person{};
    std::optional<std::string> phone{};
    std::optional<std::string> email{};
    std::optional<std::string> address{};
    std::optional<std::string> tax_number{};
    std::optional<std::string> notes{};

    // A member added above needs an entry here too, as nothing else in the struct ties it to a
    // JSON name. Long texts (address, notes) take the note bound, the rest the name bound.
    static constexpr auto fields =
        std::tuple{field("name", &CreateSupplierDto::name, bounds::kName),
                   field("contactPerson", &CreateSupplierDto::contact_person, bounds::kName),
                   field("phone", &CreateSupplierDto::phone, bounds::kName),
                   field("email", &CreateSupplierDto::email, bounds::kName),
                   field("address", &CreateSupplierDto::address, bounds::kNote),
                   field("taxNumber", &CreateSupplierDto::tax_number, bounds::kName),
                   field("notes", &CreateSupplierDto::notes, bounds::kNote)};
};

// The supplier form's edit: its texts come back as the form found them, held by the service
// against the stored supplier (see UpdateRawMaterialDto).
struct UpdateSupplierDto {
    // Picks the supplier to change; it is a plain field because it is looked up, not edited.
    std::int64_t id = 0;
    std::string name{};
    std::optional<std::string> contact_person{};
    std::optional<std::string> phone{};
    std::optional<std::string> email{};
    std::optional<std::string> address{};
    std::optional<std::string> tax_number{};
    std::optional<std::string> notes{};

    // The last argument of kept_field is the column's name, which can differ from the JSON name:
    // "taxNumber" is compared with tax_number. Renaming a column means changing it here as well.
    static constexpr auto fields = std::tuple{
        field("id", &UpdateSupplierDto::id, bounds::kLookedUpId),
        kept_field("name", &UpdateSupplierDto::name, bounds::kName, "name"),
        kept_field("contactPerson", &UpdateSupplierDto::contact_person, bounds::kName,
                   "contact_person"),
        kept_field("phone", &UpdateSupplierDto::phone, bounds::kName, "phone"),
        kept_field("email", &UpdateSupplierDto::email, bounds::kName, "email"),
        kept_field("address", &UpdateSupplierDto::address, bounds::kNote, "address"),
        kept_field("taxNumber", &UpdateSupplierDto::tax_number, bounds::kName, "tax_number"),
        kept_field("notes", &UpdateSupplierDto::notes, bounds::kNote, "notes")};
    // The table that holds the columns named above; the two belong together and must change
    // together.
    static constexpr std::string_view stored_in = "suppliers";
};

// Both criteria are optional, so an empty filter is a valid request.
struct ListSuppliersFilterDto {
    std::optional<std::string> search{};
    // Three states: absent, true and false. Testing the optional itself asks whether the criterion
    // was given, not whether it is true.
    std::optional<bool> is_active{};

    static constexpr auto fields =
        std::tuple{field("search", &ListSuppliersFilterDto::search, bounds::kName),
                   field("isActive", &ListSuppliersFilterDto::is_active)};
};

// One line as the form enters it, used for both a new draft and an edit. It has no totals, so a
// caller cannot send them.
struct CreatePurchaseInvoiceItemDto {
    std::int64_t raw_material_id = 0;
    std::int64_t quantity_milli = 0;
    // Entered cost before discounts. Quantity times cost carries a factor of 1,000,000 over cents:
    // 2000 (2 units) times 150000 (150 cents) is 300000000, which stands for 300 cents.
    std::int64_t unit_cost_milli_cents = 0;
    std::optional<std::string> notes{};
    std::optional<double> discount_percent{};  // 12.5 means 12.5 %

    // The discount is held to the purchase discount bound, the same one that the invoice's own
    // percentage uses.
    static constexpr auto fields = std::tuple{
        field("rawMaterialId", &CreatePurchaseInvoiceItemDto::raw_material_id, bounds::kLookedUpId),
        field("quantityMilli", &CreatePurchaseInvoiceItemDto::quantity_milli, bounds::kMilli),
        field("unitCostMilliCents", &CreatePurchaseInvoiceItemDto::unit_cost_milli_cents,
              bounds::kUnitCostMilliCents),
        field("notes", &CreatePurchaseInvoiceItemDto::notes, bounds::kNote),
        field("discountPercent", &CreatePurchaseInvoiceItemDto::discount_percent,
              bounds::kPurchaseDiscountPercent)};
};

// The header and lines a draft is written from; creation names the supplier, an update the
// invoice (the supplier never changes).
struct CreatePurchaseInvoiceDto {
    std::int64_t supplier_id = 0;
    std::optional<std::string> supplier_invoice_ref{};
    std::string invoice_date{};
    // Optional, while the invoice date is not: an invoice may have no due date.
    std::optional<std::string> due_date{};
    // Absent tax is possible here, but the answer in PurchaseInvoiceDto has a plain number, so
    // whoever fills that record has to settle on a value.
    std::optional<std::int64_t> tax_cents{};
    std::optional<std::string> notes{};
    // The list may be empty as far as this type goes; receiving an invoice without lines is what
    // throws EmptyPurchaseInvoice.
    std::vector<CreatePurchaseInvoiceItemDto> items{};
    // A percentage and a fixed amount for the whole invoice, next to the lines' own percentages.
    // The struct allows both, one or neither, so the choice between them is not made here.
    std::optional<double> discount_percent{};
    std::optional<std::int64_t> discount_amount_cents{};

    // "items" has no bound of its own; the values inside it are bounded by the line record's
    // entries.
    static constexpr auto fields = std::tuple{
        field("supplierId", &CreatePurchaseInvoiceDto::supplier_id, bounds::kLookedUpId),
        field("supplierInvoiceRef", &CreatePurchaseInvoiceDto::supplier_invoice_ref, bounds::kName),
        field("invoiceDate", &CreatePurchaseInvoiceDto::invoice_date, bounds::kDate),
        field("dueDate", &CreatePurchaseInvoiceDto::due_date, bounds::kDate),
        field("taxCents", &CreatePurchaseInvoiceDto::tax_cents, bounds::kAmountCents),
        field("notes", &CreatePurchaseInvoiceDto::notes, bounds::kNote),
        field("items", &CreatePurchaseInvoiceDto::items),
        field("discountPercent", &CreatePurchaseInvoiceDto::discount_percent,
              bounds::kPurchaseDiscountPercent),
        field("discountAmountCents", &CreatePurchaseInvoiceDto::discount_amount_cents,
              bounds::kAmountCents)};
};

// A draft's edit. Its reference, tax and notes come back as the form found them: the service
// holds their bounds against the stored invoice (its lines are written anew).
struct UpdatePurchaseInvoiceDto {
    // Names the draft in place of a supplier id, so an edit has no means to move an invoice to
    // another supplier.
    std::int64_t id = 0;
    std::optional<std::string> supplier_invoice_ref{};
    std::string invoice_date{};
    std::optional<std::string> due_date{};
    std::optional<std::int64_t> tax_cents{};
    std::optional<std::string> notes{};
    // The lines have no id, so an edit cannot point at a stored line: the list must hold the whole
    // draft, unchanged lines included.
    std::vector<CreatePurchaseInvoiceItemDto> items{};
    std::optional<double> discount_percent{};
    std::optional<std::int64_t> discount_amount_cents{};

    // Only the reference, tax and notes are kept fields with a column name. Dates and discounts
    // are plain fields, bounded like those of a new invoice.
    static constexpr auto fields =
        std::tuple{field("id", &UpdatePurchaseInvoiceDto::id, bounds::kLookedUpId),
                   kept_field("supplierInvoiceRef", &UpdatePurchaseInvoiceDto::supplier_invoice_ref,
                              bounds::kName, "supplier_invoice_ref"),
                   field("invoiceDate", &UpdatePurchaseInvoiceDto::invoice_date, bounds::kDate),
                   field("dueDate", &UpdatePurchaseInvoiceDto::due_date, bounds::kDate),
                   kept_field("taxCents", &UpdatePurchaseInvoiceDto::tax_cents,
                              bounds::kAmountCents, "tax_cents"),
                   kept_field("notes", &UpdatePurchaseInvoiceDto::notes, bounds::kNote, "notes"),
                   field("items", &UpdatePurchaseInvoiceDto::items),
                   field("discountPercent", &UpdatePurchaseInvoiceDto::discount_percent,
                         bounds::kPurchaseDiscountPercent),
                   field("discountAmountCents", &UpdatePurchaseInvoiceDto::discount_amount_cents,
                         bounds::kAmountCents)};
    // The same table that the receipt and the cancellation update; the kept fields' column names
    // belong to it.
    static constexpr std::string_view stored_in = "purchase_invoices";
};

// Five independent criteria. Status and payment status are separate because an invoice moves along
// both: a received one can be unpaid, partly paid or paid.
struct ListPurchaseInvoicesFilterDto {
    std::optional<std::int64_t> supplier_id{};
    // The invoice's own state, such as "DRAFT", "RECEIVED" or "CANCELLED".
    std::optional<std::string> status{};
    // How far the invoice is paid, such as "PARTIALLY_PAID" or "PAID".
    std::optional<std::string> payment_status{};
    // Either end of the date range can be given without the other.
    std::optional<std::string> from_date{};
    std::optional<std::string> to_date{};

    static constexpr auto fields = std::tuple{
        field("supplierId", &ListPurchaseInvoicesFilterDto::supplier_id, bounds::kLookedUpId),
        field("status", &ListPurchaseInvoicesFilterDto::status, bounds::kFixedChoice),
        field("paymentStatus", &ListPurchaseInvoicesFilterDto::payment_status,
              bounds::kFixedChoice),
        field("fromDate", &ListPurchaseInvoicesFilterDto::from_date, bounds::kDate),
        field("toDate", &ListPurchaseInvoicesFilterDto::to_date, bounds::kDate)};
};

// Where cash paid to a supplier comes from: exactly "CASHIER_DRAWER" or "EXTERNAL_SAFE" (the
// command's reader refuses any other text).
struct CashDrawerSource {
    // The type itself does not hold the rule: code that fills it directly, past the reader, has to
    // use one of the two constants below.
    std::string text{};
};

// Paying from here is what brings in a shift: the drawer rule applies and the shift's pay-out is
// written.
inline constexpr std::string_view kCashierDrawer = "CASHIER_DRAWER";
// Cash that is not in a cashier's drawer, so no shift's expected cash is lowered by it.
inline constexpr std::string_view kExternalSafe = "EXTERNAL_SAFE";

// What the payment service needs for one payment. Which of the optional members belong together
// depends on the method and cash source, and the struct does not enforce it.
struct RecordSupplierPaymentDto {
    std::int64_t supplier_id = 0;
    // Empty for a payment on the supplier's account as a whole; such payments are the ones
    // list_unlinked_payments returns.
    std::optional<std::int64_t> purchase_invoice_id{};
    std::string payment_method{};  // checked by the service, not the reader
    // Optional because a transfer or a cheque takes no cash from anywhere.
    std::optional<CashDrawerSource> cash_drawer_source{};
    // Matters for drawer cash, which is charged to a shift.
    std::optional<std::int64_t> shift_id{};
    std::int64_t amount_cents = 0;
    // Marks one attempt to pay. A key that was used before is refused with DuplicatePaymentKey, so
    // a repeated request does not pay twice; a new payment needs a new key.
    std::string idempotency_key{};
    std::optional<std::string> notes{};

    // The method and the cash source share the bound for fixed choices; whether the text is one of
    // the allowed values is checked apart from it.
    static constexpr auto fields = std::tuple{
        field("supplierId", &RecordSupplierPaymentDto::supplier_id, bounds::kLookedUpId),
        field("purchaseInvoiceId", &RecordSupplierPaymentDto::purchase_invoice_id,
              bounds::kLookedUpId),
        field("paymentMethod", &RecordSupplierPaymentDto::payment_method, bounds::kFixedChoice),
        field("cashDrawerSource", &RecordSupplierPaymentDto::cash_drawer_source,
              bounds::kFixedChoice),
        field("shiftId", &RecordSupplierPaymentDto::shift_id, bounds::kLookedUpId),
        field("amountCents", &RecordSupplierPaymentDto::amount_cents, bounds::kAmountCents),
        field("idempotencyKey", &RecordSupplierPaymentDto::idempotency_key, bounds::kRequestKey),
        field("notes", &RecordSupplierPaymentDto::notes, bounds::kNote)};
};

// ---- what the commands answer ----

struct SupplierDto {
    // Unlike the incoming records, this one has the values the application keeps itself: balance,
    // active flag and time stamps.
    std::int64_t id = 0;
    std::string name{};
    std::optional<std::string> contact_person{};
    std::optional<std::string> phone{};
    std::optional<std::string> email{};
    std::optional<std::string> address{};
    std::optional<std::string> tax_number{};
    std::optional<std::string> notes{};
    // What is owed to the supplier. From 0, a received invoice of 12000 and then a payment of 5000
    // leave 7000.
    std::int64_t current_balance_cents = 0;
    bool is_active = false;
    std::string created_at{};
    std::string updated_at{};

    static constexpr auto fields =
        std::tuple{field("id", &SupplierDto::id),
                   field("name", &SupplierDto::name),
                   field("contactPerson", &SupplierDto::contact_person),
                   field("phone", &SupplierDto::phone),
                   field("email", &SupplierDto::email),
                   field("address", &SupplierDto::address),
                   field("taxNumber", &SupplierDto::tax_number),
                   field("notes", &SupplierDto::notes),
                   field("currentBalanceCents", &SupplierDto::current_balance_cents),
                   field("isActive", &SupplierDto::is_active),
                   field("createdAt", &SupplierDto::created_at),
                   field("updatedAt", &SupplierDto::updated_at)};
};

// One step in a supplier's balance, with the balance it led to, so a row can be read without
// adding up those before it.
struct SupplierLedgerEntryDto {
    std::int64_t id = 0;
    std::int64_t supplier_id = 0;
    std::string entry_type{};
    std::int64_t amount_cents = 0;  // signed
    // The balance once this entry is included: an amount of -5000 on a balance of 12000 gives
    // 7000.
    std::int64_t balance_after_cents = 0;
    std::string reference_type{};
    // Text, although the ids in these records are numbers; it has meaning only together with
    // reference_type.
    std::string reference_id{};
    std::optional<std::string> notes{};
    std::int64_t user_id = 0;
    std::string created_at{};

    static constexpr auto fields =
        std::tuple{field("id", &SupplierLedgerEntryDto::id),
                   field("supplierId", &SupplierLedgerEntryDto::supplier_id),
                   field("entryType", &SupplierLedgerEntryDto::entry_type),
                   field("amountCents", &SupplierLedgerEntryDto::amount_cents),
                   field("balanceAfterCents", &SupplierLedgerEntryDto::balance_after_cents),
                   field("referenceType", &SupplierLedgerEntryDto::reference_type),
                   field("referenceId", &SupplierLedgerEntryDto::reference_id),
                   field("notes", &SupplierLedgerEntryDto::notes),
                   field("userId", &SupplierLedgerEntryDto::user_id),
                   field("createdAt", &SupplierLedgerEntryDto::created_at)};
};

struct SupplierStatementDto {
    std::int64_t supplier_id = 0;
    std::string supplier_name{};
    // Held beside the entries, so the balance is there even when the list is empty.
    std::int64_t current_balance_cents = 0;
    std::vector<SupplierLedgerEntryDto> entries{};

    static constexpr auto fields =
        std::tuple{field("supplierId", &SupplierStatementDto::supplier_id),
                   field("supplierName", &SupplierStatementDto::supplier_name),
                   field("currentBalanceCents", &SupplierStatementDto::current_balance_cents),
                   field("entries", &SupplierStatementDto::entries)};
};

// A stored line as the screen shows it: the material's name, SKU and unit stand next to its id,
// and the discount's effect is given in figures that the incoming line does not have.
struct PurchaseInvoiceItemDto {
    std::int64_t id = 0;
    std::int64_t purchase_invoice_id = 0;
    std::int64_t raw_material_id = 0;
    std::string raw_material_name{};
    std::string raw_material_sku{};
    std::string base_unit{};
    std::int64_t quantity_milli = 0;
    // The cost as entered. The receipt falls back to it when the net cost is 0 though the line
    // total is positive.
    std::int64_t unit_cost_milli_cents = 0;
    std::int64_t line_total_cents = 0;
    std::optional<std::string> notes{};
    std::string created_at{};
    // A plain number here but optional in the incoming line: the answer has no "not given", and 0
    // is the default.
    double discount_percent = 0;
    std::int64_t gross_total_cents = 0;
    std::int64_t discount_cents = 0;
    // The cost after discounts, which the receipt books into stock when it is above 0. A 0 is a
    // true value when the line total is 0 too.
    std::int64_t net_unit_cost_milli_cents = 0;

    static constexpr auto fields = std::tuple{
        field("id", &PurchaseInvoiceItemDto::id),
        field("purchaseInvoiceId", &PurchaseInvoiceItemDto::purchase_invoice_id),
        field("rawMaterialId", &PurchaseInvoiceItemDto::raw_material_id),
        field("rawMaterialName", &PurchaseInvoiceItemDto::raw_material_name),
        field("rawMaterialSku", &PurchaseInvoiceItemDto::raw_material_sku),
        field("baseUnit", &PurchaseInvoiceItemDto::base_unit),
        field("quantityMilli", &PurchaseInvoiceItemDto::quantity_milli),
        field("unitCostMilliCents", &PurchaseInvoiceItemDto::unit_cost_milli_cents),
        field("lineTotalCents", &PurchaseInvoiceItemDto::line_total_cents),
        field("notes", &PurchaseInvoiceItemDto::notes),
        field("createdAt", &PurchaseInvoiceItemDto::created_at),
        field("discountPercent", &PurchaseInvoiceItemDto::discount_percent),
        field("grossTotalCents", &PurchaseInvoiceItemDto::gross_total_cents),
        field("discountCents", &PurchaseInvoiceItemDto::discount_cents),
        field("netUnitCostMilliCents", &PurchaseInvoiceItemDto::net_unit_cost_milli_cents)};
};

// The full invoice with its lines, as both receiving and cancelling return it after reading it
// back.
struct PurchaseInvoiceDto {
    std::int64_t id = 0;
    std::string invoice_number{};
    std::optional<std::string> supplier_invoice_ref{};
    std::int64_t supplier_id = 0;
    std::string supplier_name{};
    std::string invoice_date{};
    std::optional<std::string> due_date{};
    // Moves from "DRAFT" to either "RECEIVED" or "CANCELLED"; the receipt and the cancellation
    // both refuse an invoice in another state.
    std::string status{};
    std::int64_t subtotal_cents = 0;
    std::int64_t tax_cents = 0;
    std::int64_t total_cost_cents = 0;
    // Grows with each payment made against this invoice. With a total of 10000 and 4000 paid, 6000
    // remains.
    std::int64_t paid_amount_cents = 0;
    std::int64_t remaining_amount_cents = 0;  // never below 0
    // Follows the paid amount: "PARTIALLY_PAID" after a payment that falls short of the total,
    // "PAID" once the total is reached.
    std::string payment_status{};
    std::optional<std::string> notes{};
    // Set by the receipt in the same statement as the user below and the status, so a draft has
    // neither.
    std::optional<std::string> received_at{};
    std::optional<std::int64_t> received_by_user_id{};
    std::int64_t created_by_user_id = 0;
    std::string created_at{};
    std::string updated_at{};
    std::vector<PurchaseInvoiceItemDto> items{};
    double discount_percent = 0;
    // Has the same JSON name as the form's fixed discount. The "discountCents" below has no
    // incoming counterpart, so a form cannot set it.
    std::int64_t discount_amount_cents = 0;
    std::int64_t discount_cents = 0;

    static constexpr auto fields =
        std::tuple{field("id", &PurchaseInvoiceDto::id),
                   field("invoiceNumber", &PurchaseInvoiceDto::invoice_number),
                   field("supplierInvoiceRef", &PurchaseInvoiceDto::supplier_invoice_ref),
                   field("supplierId", &PurchaseInvoiceDto::supplier_id),
                   field("supplierName", &PurchaseInvoiceDto::supplier_name),
                   field("invoiceDate", &PurchaseInvoiceDto::invoice_date),
                   field("dueDate", &PurchaseInvoiceDto::due_date),
                   field("status", &PurchaseInvoiceDto::status),
                   field("subtotalCents", &PurchaseInvoiceDto::subtotal_cents),
                   field("taxCents", &PurchaseInvoiceDto::tax_cents),
                   field("totalCostCents", &PurchaseInvoiceDto::total_cost_cents),
                   field("paidAmountCents", &PurchaseInvoiceDto::paid_amount_cents),
                   field("remainingAmountCents", &PurchaseInvoiceDto::remaining_amount_cents),
                   field("paymentStatus", &PurchaseInvoiceDto::payment_status),
                   field("notes", &PurchaseInvoiceDto::notes),
                   field("receivedAt", &PurchaseInvoiceDto::received_at),
                   field("receivedByUserId", &PurchaseInvoiceDto::received_by_user_id),
                   field("createdByUserId", &PurchaseInvoiceDto::created_by_user_id),
                   field("createdAt", &PurchaseInvoiceDto::created_at),
                   field("updatedAt", &PurchaseInvoiceDto::updated_at),
                   field("items", &PurchaseInvoiceDto::items),
                   field("discountPercent", &PurchaseInvoiceDto::discount_percent),
                   field("discountAmountCents", &PurchaseInvoiceDto::discount_amount_cents),
                   field("discountCents", &PurchaseInvoiceDto::discount_cents)};
};

// A list row: it leaves out the lines, tax, discounts and notes, and gives a count in place of the
// lines. Its names match those of the full invoice, so both read alike.
struct PurchaseInvoiceSummaryDto {
    std::int64_t id = 0;
    std::string invoice_number{};
    std::optional<std::string> supplier_invoice_ref{};
    std::int64_t supplier_id = 0;
    std::string supplier_name{};
    std::string invoice_date{};
    std::optional<std::string> due_date{};
    std::string status{};
    std::int64_t total_cost_cents = 0;
    std::int64_t paid_amount_cents = 0;
    std::int64_t remaining_amount_cents = 0;
    std::string payment_status{};
    // Unsigned, unlike the other numbers here: take care when subtracting from it or comparing it
    // with a signed value.
    std::uint64_t item_count = 0;
    std::string created_at{};

    static constexpr auto fields = std::tuple{
        field("id", &PurchaseInvoiceSummaryDto::id),
        field("invoiceNumber", &PurchaseInvoiceSummaryDto::invoice_number),
        field("supplierInvoiceRef", &PurchaseInvoiceSummaryDto::supplier_invoice_ref),
        field("supplierId", &PurchaseInvoiceSummaryDto::supplier_id),
        field("supplierName", &PurchaseInvoiceSummaryDto::supplier_name),
        field("invoiceDate", &PurchaseInvoiceSummaryDto::invoice_date),
        field("dueDate", &PurchaseInvoiceSummaryDto::due_date),
        field("status", &PurchaseInvoiceSummaryDto::status),
        field("totalCostCents", &PurchaseInvoiceSummaryDto::total_cost_cents),
        field("paidAmountCents", &PurchaseInvoiceSummaryDto::paid_amount_cents),
        field("remainingAmountCents", &PurchaseInvoiceSummaryDto::remaining_amount_cents),
        field("paymentStatus", &PurchaseInvoiceSummaryDto::payment_status),
        field("itemCount", &PurchaseInvoiceSummaryDto::item_count),
        field("createdAt", &PurchaseInvoiceSummaryDto::created_at)};
};

// A recorded payment. It repeats what was asked for and adds the number, supplier name, user and
// time that the request does not have.
struct SupplierPaymentDto {
    std::int64_t id = 0;
    std::string payment_number{};
    std::int64_t supplier_id = 0;
    std::string supplier_name{};
    // Empty when the payment was not made against an invoice.
    std::optional<std::int64_t> purchase_invoice_id{};
    std::string payment_method{};
    // A plain text here, since the choice was already checked on the way in through
    // CashDrawerSource.
    std::optional<std::string> cash_drawer_source{};
    std::optional<std::int64_t> shift_id{};
    std::int64_t amount_cents = 0;
    std::string idempotency_key{};
    std::optional<std::string> notes{};
    std::int64_t user_id = 0;
    std::string created_at{};

    static constexpr auto fields =
        std::tuple{field("id", &SupplierPaymentDto::id),
                   field("paymentNumber", &SupplierPaymentDto::payment_number),
                   field("supplierId", &SupplierPaymentDto::supplier_id),
                   field("supplierName", &SupplierPaymentDto::supplier_name),
                   field("purchaseInvoiceId", &SupplierPaymentDto::purchase_invoice_id),
                   field("paymentMethod", &SupplierPaymentDto::payment_method),
                   field("cashDrawerSource", &SupplierPaymentDto::cash_drawer_source),
                   field("shiftId", &SupplierPaymentDto::shift_id),
                   field("amountCents", &SupplierPaymentDto::amount_cents),
                   field("idempotencyKey", &SupplierPaymentDto::idempotency_key),
                   field("notes", &SupplierPaymentDto::notes),
                   field("userId", &SupplierPaymentDto::user_id),
                   field("createdAt", &SupplierPaymentDto::created_at)};
};

// One amount and three counts. A failed query throws instead of leaving a default, so a 0 that
// reaches the screen is a real 0.
struct PayableSummaryDto {
    // In cents, while the other three members are plain counts.
    std::int64_t total_outstanding_payables_cents = 0;
    std::int64_t active_suppliers_count = 0;
    std::int64_t unpaid_invoices_count = 0;
    std::int64_t partially_paid_invoices_count = 0;

    static constexpr auto fields = std::tuple{
        field("totalOutstandingPayablesCents",
              &PayableSummaryDto::total_outstanding_payables_cents),
        field("activeSuppliersCount", &PayableSummaryDto::active_suppliers_count),
        field("unpaidInvoicesCount", &PayableSummaryDto::unpaid_invoices_count),
        field("partiallyPaidInvoicesCount", &PayableSummaryDto::partially_paid_invoices_count)};
};

}  // namespace purchasing
