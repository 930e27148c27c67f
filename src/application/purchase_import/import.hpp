#pragma once
// Applying a checked purchases file in one transaction: suppliers and raw materials matched or
// created, every invoice not imported before created as a draft, price and stated-total
// warnings collected; a dry run does all of it and rolls it back, answering the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/purchase_import/file.hpp"
#include "application/purchase_import/materials.hpp"
#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace purchase_import {

using core::to_json;

struct ImportedInvoiceDto {
    std::string supplier;
    std::optional<std::string> reference;
    std::string date;
    std::optional<std::int64_t> invoice_id;
    std::optional<std::string> invoice_number;
    std::uint32_t items = 0;
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;
    std::int64_t total_cents = 0;
    bool skipped = false;

    static constexpr auto fields =
        std::tuple{field("supplier", &ImportedInvoiceDto::supplier),
                   field("reference", &ImportedInvoiceDto::reference),
                   field("date", &ImportedInvoiceDto::date),
                   field("invoiceId", &ImportedInvoiceDto::invoice_id),
                   field("invoiceNumber", &ImportedInvoiceDto::invoice_number),
                   field("items", &ImportedInvoiceDto::items),
                   field("subtotalCents", &ImportedInvoiceDto::subtotal_cents),
                   field("discountCents", &ImportedInvoiceDto::discount_cents),
                   field("totalCents", &ImportedInvoiceDto::total_cents),
                   field("skipped", &ImportedInvoiceDto::skipped)};
};

struct PurchasesImportResultDto {
    bool dry_run = false;
    std::uint32_t suppliers_created = 0;
    std::uint32_t suppliers_updated = 0;
    std::uint32_t raw_materials_created = 0;
    std::uint32_t raw_materials_updated = 0;
    std::uint32_t invoices_created = 0;
    std::uint32_t invoices_skipped = 0;
    std::vector<ImportedInvoiceDto> invoices;
    std::vector<std::string> warnings;

    static constexpr auto fields =
        std::tuple{field("dryRun", &PurchasesImportResultDto::dry_run),
                   field("suppliersCreated", &PurchasesImportResultDto::suppliers_created),
                   field("suppliersUpdated", &PurchasesImportResultDto::suppliers_updated),
                   field("rawMaterialsCreated", &PurchasesImportResultDto::raw_materials_created),
                   field("rawMaterialsUpdated", &PurchasesImportResultDto::raw_materials_updated),
                   field("invoicesCreated", &PurchasesImportResultDto::invoices_created),
                   field("invoicesSkipped", &PurchasesImportResultDto::invoices_skipped),
                   field("invoices", &PurchasesImportResultDto::invoices),
                   field("warnings", &PurchasesImportResultDto::warnings)};
};

// Screen "PURCHASES", then the file's checks again, then one BEGIN IMMEDIATE transaction.
// Throws core::AppError::AccessDenied, ImportRejected, Database, and the invoice pricing's
// errors as ImportRejected naming the invoice.
PurchasesImportResultDto import_purchases(db::Connection& conn, const PurchasesImportFile& file,
                                          bool dry_run, const auth::SessionUser& user);

// A file read, with the stored materials read ahead of the lock (MaterialsByName::read_ahead):
// the transaction then holds the lock only for the import's writes.
struct PreparedPurchases {
    PurchasesImportFile file;
    MaterialsByName materials;
};
// Throws what parse_purchases_file throws, and core::AppError::Database.
PreparedPurchases prepare_purchases(std::string_view text, const db::WithDb& with_db);
// As import_purchases, with the materials read ahead.
PurchasesImportResultDto import_purchases(db::Connection& conn, PreparedPurchases& prepared,
                                          bool dry_run, const auth::SessionUser& user);

// A stored supplier by name, letter case ignored: its id, active flag and stored name.
struct StoredSupplier {
    std::int64_t id = 0;
    bool active = false;
    std::string name;
};
std::optional<StoredSupplier> find_supplier_by_name(db::Connection& conn, std::string_view key);

// A new raw_materials row with no stock and no cost, its search token from the name and the
// code; returns its id. Both imports create materials through it. Throws
// core::AppError::Database.
std::int64_t insert_material_row(db::Connection& conn, std::string_view sku, std::string_view name,
                                 std::string_view category, std::string_view unit,
                                 std::int64_t minimum_milli, std::string_view time);

}  // namespace purchase_import
