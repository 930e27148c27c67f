/*
 * Reads the text of a purchases import into its record and refuses the whole file at the first
 * rule it breaks, with a sentence that names the entry at fault where there is one. Parsing hands
 * the record to the validation, which can also be run alone on a record already built. The checks
 * go from the file as a whole to its suppliers, materials and invoices with their lines, and end
 * with the general field bounds, so their order decides which refusal a file with several faults
 * gets. Names are normalised for comparison and messages only; the record itself is not changed.
 */
#include "application/purchase_import/file.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "application/common/import_reader.hpp"
#include "application/purchase_import/helpers.hpp"
#include "application/purchase_import/texts.hpp"
#include "application/recipes/material_codes.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/text.hpp"

namespace purchase_import {

namespace {

using import_reader::reject;
using texts = core::texts::purchase_import;
// A refusal of an invoice, after its label.
using InvoiceRefusal = core::Said<core::ErrorKind::ImportRejected, 1>;

// NaN fails the range comparisons anyway, but infinity would pass a bare `v > 0`.
bool finite(double v) { return std::isfinite(v); }
bool positive(double v) { return finite(v) && v > 0; }
bool positive_below(double v, double limit) { return positive(v) && v < limit; }
bool non_negative_below(double v, double limit) { return finite(v) && v >= 0 && v < limit; }
bool percent(double v) { return finite(v) && v >= 0 && v <= 100; }

// Both limits are exclusive. The money limit also bounds a material's minimum stock.
constexpr double kMaxPack = 1e7;
constexpr double kMaxMoney = 1e10;

std::size_t rows_of(const PurchasesImportFile& file) {
    std::size_t rows = file.suppliers.size() + file.raw_materials.size();
    // An invoice counts as one row plus one for each line, so one with 3 lines adds 4.
    for (const auto& invoice : file.invoices) rows += 1 + invoice.items.size();
    return rows;
}

void check_suppliers(const PurchasesImportFile& file) {
    std::unordered_set<std::string> seen;
    for (const auto& s : file.suppliers) {
        const auto key = normalize_name(s.name);
        if (key.empty()) reject(texts::kSupplierUnnamed);
        // Suppliers differing only in letter case count as the same one; the message shows the
        // normalised name before lower-casing.
        if (!seen.insert(helpers::to_lower(key)).second) {
            reject(texts::kSupplierTwice, key);
        }
    }
}

void check_materials(const PurchasesImportFile& file) {
    std::unordered_set<std::string> seen;
    // Codes compare trimmed and letter for letter, as the stored codes do: two materials of
    // one code would be merged into the first.
    std::unordered_map<std::string, std::string> codes;  // code → the first material's key
    for (const auto& m : file.raw_materials) {
        const auto key = normalize_name(m.name);
        if (key.empty()) reject(texts::kMaterialUnnamed);
        // Unlike a supplier's, this key is not lower-cased on top of the normalising.
        if (!seen.insert(key).second) reject(texts::kMaterialTwice, key);
        if (auto code = trimmed_non_empty(m.sku)) {
            // A code already present keeps its first entry, which lets the refusal name both
            // materials. Materials with a blank or absent code are not compared.
            if (const auto [first, fresh] = codes.try_emplace(*code, key); !fresh) {
                reject(texts::kCodeTwice, *code, first->second, key);
            }
        }
        // Absent or blank is accepted; a value given must be a known category once upper-cased, so
        // its letter case does not matter. The unit below follows the same rule.
        if (const auto category = trimmed_non_empty(m.category);
            category && !recipes::RawMaterialCategory::parse(text::to_upper(*category))) {
            reject(texts::kMaterialCategoryUnknown, *category, key);
        }
        if (const auto unit = trimmed_non_empty(m.unit);
            unit && !recipes::BaseUnit::parse(text::to_upper(*unit))) {
            reject(texts::kMaterialUnitUnknown, *unit, key);
        }
        // A pack size of zero is refused, while a minimum stock of zero is accepted.
        if (m.pack_size && !positive_below(*m.pack_size, kMaxPack)) {
            reject(texts::kMaterialPackSize, key);
        }
        if (m.minimum_stock && !non_negative_below(*m.minimum_stock, kMaxMoney)) {
            reject(texts::kMaterialMinimum, key);
        }
    }
}

void check_lines(const ImportInvoice& invoice, const std::string& label) {
    // Kept per invoice: a material may appear once in each invoice, but not twice in one.
    std::unordered_set<std::string> seen;
    for (const auto& line : invoice.items) {
        const auto key = normalize_name(line.raw_material);
        if (key.empty()) reject(texts::kLineUnnamed, label);
        if (!seen.insert(key).second) {
            reject(texts::kLineTwice, label, key);
        }
        // These words are for a quantity that is none; one too large meets the words of its
        // bound, which name the limit.
        if (!positive(line.quantity) || stored_integer(line.quantity * 1000) < 1) {
            // Quantities are judged in thousandths, so a positive one that comes to less than one
            // whole thousandth is refused here as well.
            reject(texts::kLineQuantityNone, label, key);
        }
        if (line.quantity > static_cast<double>(bounds::kImportUnits.max)) {
            reject(texts::kLineQuantityBound, label, key, bounds::kImportUnits.text);
        }
        // A price of zero is accepted, so a line may be free of charge.
        if (!non_negative_below(line.unit_price_egp, kMaxMoney)) {
            reject(texts::kLinePrice, label, key);
        }
        if (line.discount_percent && !percent(*line.discount_percent)) {
            reject(texts::kLineDiscount, label, key);
        }
        if (line.pack_size && !positive_below(*line.pack_size, kMaxPack)) {
            reject(texts::kLinePackSize, label, key);
        }
    }
}

void check_invoices(const PurchasesImportFile& file) {
    std::unordered_set<std::string> seen_refs;
    std::size_t position = 0;
    for (const auto& invoice : file.invoices) {
        // Counted from 1 and before any check, so an invoice without a reference can be found by
        // its place in the file.
        ++position;
        const auto ref = trimmed_non_empty(invoice.ref);
        const auto label = ref ? fmt::format("الفاتورة «{}»", *ref)
                               : fmt::format("الفاتورة رقم {} في الملف", position);
        const auto supplier = normalize_name(invoice.supplier);
        if (supplier.empty()) reject(texts::kInvoiceSupplierMissing, label);
        if (!is_iso_date(invoice.date)) reject(texts::kInvoiceDate, label);
        // The due date may be left out or blank, while the invoice date above must be present.
        if (const auto due = trimmed_non_empty(invoice.due_date); due && !is_iso_date(*due)) {
            reject(texts::kInvoiceDueDate, label);
        }
        // A reference has to be unique per supplier only, and invoices without one are not
        // compared. The null character keeps the two parts apart: without it, supplier \"ab\" with
        // reference \"c\" would equal \"a\" with \"bc\".
        if (ref && !seen_refs.insert(helpers::to_lower(supplier) + '\0' + *ref).second) {
            reject(texts::kInvoiceTwice, label);
        }
        if (invoice.discount_percent && !percent(*invoice.discount_percent)) {
            reject(texts::kInvoiceDiscount, label);
        }
        // Pairs each optional amount with its own refusal. The entries point into the invoice, so
        // the loop looks through the pointer for presence and once more for the value.
        const std::pair<const std::optional<double>*, const InvoiceRefusal*> amounts[] = {
            {&invoice.discount_amount_egp, &texts::kInvoiceDiscountAmount},
            {&invoice.tax_egp, &texts::kInvoiceTax},
            {&invoice.stated_total_egp, &texts::kInvoiceStatedTotal}};
        for (const auto& [amount, refusal] : amounts) {
            if (*amount && !non_negative_below(**amount, kMaxMoney)) reject(*refusal, label);
        }
        if (invoice.items.empty()) reject(texts::kInvoiceEmpty, label);
        check_lines(invoice, label);
    }
}

}  // namespace

PurchasesImportFile parse_purchases_file(std::string_view text) {
    auto file = import_reader::read_file<PurchasesImportFile>(text, texts::kNotJson);
    validate_purchases_file(file);
    return file;
}

void validate_purchases_file(const PurchasesImportFile& file) {
    // Checked first, so a file of another format is told so before its contents are judged.
    if (file.format != kFormat) reject(texts::kFormatWrong, kFormat);
    if (file.suppliers.empty() && file.raw_materials.empty() && file.invoices.empty()) {
        reject(texts::kFileEmpty);
    }
    // The size is settled before the checks that build sets over the rows; a file of exactly the
    // limit passes.
    if (rows_of(file) > kMaxRows) reject(texts::kFileTooLarge, kMaxRows);
    check_suppliers(file);
    check_materials(file);
    check_invoices(file);
    // Last, so that every check the file format names keeps its own sentence.
    import_reader::refuse_out_of_bounds(
        file, [](const core::BoundTrail& at, const std::string& text) {
            // The list in which the bound was broken selects the sentence, so the refusal speaks
            // of a supplier, a material or an invoice.
            return import_reader::row_refusal(at, text,
                                              {{"suppliers", texts::kSupplierBound},
                                               {"rawMaterials", texts::kMaterialBound},
                                               {"invoices", texts::kInvoiceBound}});
        });
}

}  // namespace purchase_import
