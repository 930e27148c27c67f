/*
 * Holds the typed form of a purchases import: a root record with lists of suppliers, raw materials
 * and invoices, and invoices with their own lines. Each record carries a constexpr tuple tying a
 * JSON key to a member and, for single values, to a bound, so key names and limits sit beside the
 * data. parse_purchases_file turns text into the root record and checks it, while
 * validate_purchases_file runs the checks on a record that already exists. Invoices refer to
 * suppliers and materials by name, not by position, and the import creates a named one that is
 * neither listed nor stored.
 */
#pragma once
// The purchases file "talvik-purchases/v1": its records, and the reading and checks every file
// passes before anything is looked up or written. Pure: the text alone decides.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace purchase_import {

using core::defaulted_field;
using core::field;

inline constexpr std::string_view kFormat = "talvik-purchases/v1";
inline constexpr std::size_t kMaxRows = 5000;

// The optional members keep "not given" apart from a value. For a supplier already stored, the
// import leaves a column alone when its member is absent or blank, so a file can add or replace
// details but not clear them.
struct ImportSupplier {
    std::string name;
    std::optional<std::string> phone;
    std::optional<std::string> contact_person;
    std::optional<std::string> address;
    std::optional<std::string> notes;

    static constexpr auto fields =
        std::tuple{field("name", &ImportSupplier::name, bounds::kName),
                   field("phone", &ImportSupplier::phone, bounds::kPhone),
                   field("contactPerson", &ImportSupplier::contact_person, bounds::kName),
                   field("address", &ImportSupplier::address, bounds::kNote),
                   field("notes", &ImportSupplier::notes, bounds::kNote)};
};

// Matched by sku first, then by name. On a material already stored only category and minimum_stock
// are written, and a given unit must agree with the stored one. minimum_stock counts base units;
// pack_size is the number of base units in a pack and serves this file's invoice lines.
struct ImportRawMaterial {
    std::string name;
    std::optional<std::string> sku;
    std::optional<std::string> category;
    std::optional<std::string> unit;
    std::optional<double> minimum_stock;
    std::optional<double> pack_size;

    static constexpr auto fields =
        std::tuple{field("name", &ImportRawMaterial::name, bounds::kName),
                   field("sku", &ImportRawMaterial::sku, bounds::kName),
                   field("category", &ImportRawMaterial::category, bounds::kFixedChoice),
                   field("unit", &ImportRawMaterial::unit, bounds::kFixedChoice),
                   field("minimumStock", &ImportRawMaterial::minimum_stock, bounds::kImportUnits),
                   field("packSize", &ImportRawMaterial::pack_size, bounds::kImportUnits)};
};

// quantity counts packs and unit_price_egp is the price of one pack: quantity 3, pack_size 12 and
// price 60 mean 36 base units at 5 pounds each.
struct ImportInvoiceItem {
    std::string raw_material;
    double quantity = 0;
    double unit_price_egp = 0;
    std::optional<double> discount_percent;
    std::optional<double> pack_size;
    std::optional<std::string> notes;

    static constexpr auto fields = std::tuple{
        field("rawMaterial", &ImportInvoiceItem::raw_material, bounds::kName),
        field("quantity", &ImportInvoiceItem::quantity, bounds::kImportUnits),
        field("unitPriceEgp", &ImportInvoiceItem::unit_price_egp, bounds::kImportUnitPrice),
        field("discountPercent", &ImportInvoiceItem::discount_percent,
              bounds::kPurchaseDiscountPercent),
        field("packSize", &ImportInvoiceItem::pack_size, bounds::kImportUnits),
        field("notes", &ImportInvoiceItem::notes, bounds::kNote)};
};

// Amounts are decimal pounds here and become integer cents during the import. stated_total_egp is
// not stored: it is compared with the computed total, and a gap gives a warning, not a refusal.
struct ImportInvoice {
    std::string supplier;
    std::optional<std::string> ref;
    std::string date;
    std::optional<std::string> due_date;
    std::optional<double> discount_percent;
    std::optional<double> discount_amount_egp;
    std::optional<double> tax_egp;
    std::optional<double> stated_total_egp;
    std::optional<std::string> notes;
    std::vector<ImportInvoiceItem> items;

    static constexpr auto fields = std::tuple{
        field("supplier", &ImportInvoice::supplier, bounds::kName),
        field("ref", &ImportInvoice::ref, bounds::kName),
        field("date", &ImportInvoice::date, bounds::kDate),
        field("dueDate", &ImportInvoice::due_date, bounds::kDate),
        field("discountPercent", &ImportInvoice::discount_percent,
              bounds::kPurchaseDiscountPercent),
        field("discountAmountEgp", &ImportInvoice::discount_amount_egp, bounds::kImportAmount),
        field("taxEgp", &ImportInvoice::tax_egp, bounds::kImportAmount),
        field("statedTotalEgp", &ImportInvoice::stated_total_egp, bounds::kImportAmount),
        field("notes", &ImportInvoice::notes, bounds::kNote),
        field("items", &ImportInvoice::items)};
};

struct PurchasesImportFile {
    std::string format;
    std::vector<ImportSupplier> suppliers;
    std::vector<ImportRawMaterial> raw_materials;
    std::vector<ImportInvoice> invoices;

    // A list given as null is absent here, by this format's rule for every optional key.
    static constexpr bool kNullListIsAbsent = true;
    static constexpr auto fields =
        std::tuple{field("format", &PurchasesImportFile::format, bounds::kFixedChoice),
                   defaulted_field("suppliers", &PurchasesImportFile::suppliers),
                   defaulted_field("rawMaterials", &PurchasesImportFile::raw_materials),
                   defaulted_field("invoices", &PurchasesImportFile::invoices)};
};

// Reads the whole text and checks it. Throws core::AppError::ImportRejected: "الملف غير صالح
// (JSON): …" with the reader's description and position, or the first failing check.
PurchasesImportFile parse_purchases_file(std::string_view text);

// The checks in their order; the first failing one throws core::AppError::ImportRejected.
void validate_purchases_file(const PurchasesImportFile& file);

}  // namespace purchase_import
