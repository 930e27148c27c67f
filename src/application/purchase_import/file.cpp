#include "application/purchase_import/file.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "application/common/import_reader.hpp"
#include "application/purchase_import/helpers.hpp"
#include "application/recipes/material_codes.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/text.hpp"

namespace purchase_import {

namespace {

using import_reader::reject;

bool finite(double v) { return std::isfinite(v); }
bool positive(double v) { return finite(v) && v > 0; }
bool positive_below(double v, double limit) { return positive(v) && v < limit; }
bool non_negative_below(double v, double limit) { return finite(v) && v >= 0 && v < limit; }
bool percent(double v) { return finite(v) && v >= 0 && v <= 100; }

constexpr double kMaxPack = 1e7;
constexpr double kMaxMoney = 1e10;

std::size_t rows_of(const PurchasesImportFile& file) {
    std::size_t rows = file.suppliers.size() + file.raw_materials.size();
    for (const auto& invoice : file.invoices) rows += 1 + invoice.items.size();
    return rows;
}

void check_suppliers(const PurchasesImportFile& file) {
    std::unordered_set<std::string> seen;
    for (const auto& s : file.suppliers) {
        const auto key = normalize_name(s.name);
        if (key.empty()) reject("فيه مورد من غير اسم.");
        if (!seen.insert(helpers::to_lower(key)).second) {
            reject("المورد «{}» مكرر في الملف.", key);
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
        if (key.empty()) reject("فيه خامة من غير اسم.");
        if (!seen.insert(key).second) reject("الخامة «{}» مكررة في الملف.", key);
        if (auto code = trimmed_non_empty(m.sku)) {
            if (const auto [first, fresh] = codes.try_emplace(*code, key); !fresh) {
                reject("الكود (SKU) «{}» مكرر في الملف: للخامة «{}» وللخامة «{}».", *code,
                       first->second, key);
            }
        }
        if (const auto category = trimmed_non_empty(m.category);
            category && !recipes::RawMaterialCategory::parse(text::to_upper(*category))) {
            reject(
                "نوع الخامة «{}» مش معروف (الخامة «{}»). المسموح: COFFEE_BEANS, DAIRY, SYRUPS, "
                "PACKAGING, CONSUMABLES, FOOD, FINISHED_GOODS, MEAT, POULTRY, SEAFOOD, PRODUCE, "
                "GROCERY, BAKERY, BEVERAGES, SAUCES.",
                *category, key);
        }
        if (const auto unit = trimmed_non_empty(m.unit);
            unit && !recipes::BaseUnit::parse(text::to_upper(*unit))) {
            reject(
                "وحدة الخامة «{}» مش معروفة (الخامة «{}»). المسموح: PCS (قطعة), G (جرام), ML "
                "(مل).",
                *unit, key);
        }
        if (m.pack_size && !positive_below(*m.pack_size, kMaxPack)) {
            reject("حجم العبوة (packSize) للخامة «{}» لازم يكون أكبر من صفر.", key);
        }
        if (m.minimum_stock && !non_negative_below(*m.minimum_stock, kMaxMoney)) {
            reject("حد الطلب للخامة «{}» غير صحيح.", key);
        }
    }
}

void check_lines(const ImportInvoice& invoice, const std::string& label) {
    std::unordered_set<std::string> seen;
    for (const auto& line : invoice.items) {
        const auto key = normalize_name(line.raw_material);
        if (key.empty()) reject("{}: فيه صنف من غير اسم.", label);
        if (!seen.insert(key).second) {
            reject("{}: الصنف «{}» مكرر — اجمع الكمية في سطر واحد.", label, key);
        }
        // These words are for a quantity that is none; one too large meets the words of its
        // bound, which name the limit.
        if (!positive(line.quantity) || stored_integer(line.quantity * 1000) < 1) {
            reject("{}: كمية «{}» لازم تكون أكبر من صفر.", label, key);
        }
        if (line.quantity > static_cast<double>(bounds::kImportUnits.max)) {
            reject("{}: كمية «{}»: {}", label, key, bounds::kImportUnits.text);
        }
        if (!non_negative_below(line.unit_price_egp, kMaxMoney)) {
            reject("{}: سعر «{}» غير صحيح.", label, key);
        }
        if (line.discount_percent && !percent(*line.discount_percent)) {
            reject("{}: خصم «{}» لازم يكون من 0 لـ 100.", label, key);
        }
        if (line.pack_size && !positive_below(*line.pack_size, kMaxPack)) {
            reject("{}: حجم العبوة (packSize) لـ «{}» لازم يكون أكبر من صفر.", label, key);
        }
    }
}

void check_invoices(const PurchasesImportFile& file) {
    std::unordered_set<std::string> seen_refs;
    std::size_t position = 0;
    for (const auto& invoice : file.invoices) {
        ++position;
        const auto ref = trimmed_non_empty(invoice.ref);
        const auto label = ref ? fmt::format("الفاتورة «{}»", *ref)
                               : fmt::format("الفاتورة رقم {} في الملف", position);
        const auto supplier = normalize_name(invoice.supplier);
        if (supplier.empty()) reject("{}: اسم المورد ناقص.", label);
        if (!is_iso_date(invoice.date)) reject("{}: التاريخ لازم يكون بالشكل 2026-11-04.", label);
        if (const auto due = trimmed_non_empty(invoice.due_date); due && !is_iso_date(*due)) {
            reject("{}: تاريخ الاستحقاق لازم يكون بالشكل 2026-11-30.", label);
        }
        if (ref && !seen_refs.insert(helpers::to_lower(supplier) + '\0' + *ref).second) {
            reject("{} مكررة لنفس المورد في الملف.", label);
        }
        if (invoice.discount_percent && !percent(*invoice.discount_percent)) {
            reject("{}: نسبة خصم الفاتورة لازم تكون من 0 لـ 100.", label);
        }
        const std::pair<const std::optional<double>*, std::string_view> amounts[] = {
            {&invoice.discount_amount_egp, "مبلغ الخصم"},
            {&invoice.tax_egp, "الضريبة"},
            {&invoice.stated_total_egp, "الإجمالي المكتوب"}};
        for (const auto& [amount, what] : amounts) {
            if (*amount && !non_negative_below(**amount, kMaxMoney)) {
                reject("{}: {} غير صحيح.", label, what);
            }
        }
        if (invoice.items.empty()) reject("{}: مفيهاش أصناف.", label);
        check_lines(invoice, label);
    }
}

}  // namespace

PurchasesImportFile parse_purchases_file(std::string_view text) {
    auto file = import_reader::read_file<PurchasesImportFile>(text, "الملف غير صالح (JSON): {}");
    validate_purchases_file(file);
    return file;
}

void validate_purchases_file(const PurchasesImportFile& file) {
    if (file.format != kFormat) reject("صيغة الملف لازم تكون {}.", kFormat);
    if (file.suppliers.empty() && file.raw_materials.empty() && file.invoices.empty()) {
        reject("الملف فاضي: مفيش موردين ولا خامات ولا فواتير.");
    }
    if (rows_of(file) > kMaxRows) reject("الملف كبير أوي (أكتر من {} سطر).", kMaxRows);
    check_suppliers(file);
    check_materials(file);
    check_invoices(file);
    // Last, so that every check the file format names keeps its own sentence.
    import_reader::refuse_out_of_bounds(file, [](const core::BoundTrail& at) {
        return import_reader::row_label(
            at, {{"suppliers", "المورد"}, {"rawMaterials", "الخامة"}, {"invoices", "الفاتورة"}});
    });
}

}  // namespace purchase_import
