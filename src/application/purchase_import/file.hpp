#pragma once
// The purchases file "talvik-purchases/v1": its records, and the reading and checks every file
// passes before anything is looked up or written. Pure: the text alone decides.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace purchase_import {

using core::defaulted_field;
using core::field;

inline constexpr std::string_view kFormat = "talvik-purchases/v1";
inline constexpr std::size_t kMaxRows = 5000;

struct ImportSupplier {
    std::string name;
    std::optional<std::string> phone;
    std::optional<std::string> contact_person;
    std::optional<std::string> address;
    std::optional<std::string> notes;

    static constexpr auto fields = std::tuple{
        field("name", &ImportSupplier::name), field("phone", &ImportSupplier::phone),
        field("contactPerson", &ImportSupplier::contact_person),
        field("address", &ImportSupplier::address), field("notes", &ImportSupplier::notes)};
};

struct ImportRawMaterial {
    std::string name;
    std::optional<std::string> sku;
    std::optional<std::string> category;
    std::optional<std::string> unit;
    std::optional<double> minimum_stock;
    std::optional<double> pack_size;

    static constexpr auto fields =
        std::tuple{field("name", &ImportRawMaterial::name),
                   field("sku", &ImportRawMaterial::sku),
                   field("category", &ImportRawMaterial::category),
                   field("unit", &ImportRawMaterial::unit),
                   field("minimumStock", &ImportRawMaterial::minimum_stock),
                   field("packSize", &ImportRawMaterial::pack_size)};
};

struct ImportInvoiceItem {
    std::string raw_material;
    double quantity = 0;
    double unit_price_egp = 0;
    std::optional<double> discount_percent;
    std::optional<double> pack_size;
    std::optional<std::string> notes;

    static constexpr auto fields =
        std::tuple{field("rawMaterial", &ImportInvoiceItem::raw_material),
                   field("quantity", &ImportInvoiceItem::quantity),
                   field("unitPriceEgp", &ImportInvoiceItem::unit_price_egp),
                   field("discountPercent", &ImportInvoiceItem::discount_percent),
                   field("packSize", &ImportInvoiceItem::pack_size),
                   field("notes", &ImportInvoiceItem::notes)};
};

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

    static constexpr auto fields =
        std::tuple{field("supplier", &ImportInvoice::supplier),
                   field("ref", &ImportInvoice::ref),
                   field("date", &ImportInvoice::date),
                   field("dueDate", &ImportInvoice::due_date),
                   field("discountPercent", &ImportInvoice::discount_percent),
                   field("discountAmountEgp", &ImportInvoice::discount_amount_egp),
                   field("taxEgp", &ImportInvoice::tax_egp),
                   field("statedTotalEgp", &ImportInvoice::stated_total_egp),
                   field("notes", &ImportInvoice::notes),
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
        std::tuple{field("format", &PurchasesImportFile::format),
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
