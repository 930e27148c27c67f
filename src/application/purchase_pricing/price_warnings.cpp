/*
 * Compares the unit cost of purchase lines with the material's stored cost and words a warning
 * when the two are far apart. price_warnings reads an invoice's lines and hands each to
 * price_warning_for_line, which decides on its own and needs no database. Both convert through
 * display_unit and pounds, so the numbers in the sentence and in the DTO share one unit. Nothing
 * is written.
 */
#include "application/purchase_pricing/price_warnings.hpp"

#include <cmath>

#include <fmt/format.h>

#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchase_pricing {

namespace {

// The unit a price is shown in: its word, how many base units it holds, and the bounds in pounds
// used while a material has no cost.
struct DisplayUnit {
    std::string_view word;
    double multiplier;
    double upper;
    std::optional<double> lower;
};

DisplayUnit display_unit(std::string_view base_unit) {
    if (base_unit == "G") return {"كيلو", 1000.0, 3000.0, 0.5};
    if (base_unit == "ML") return {"لتر", 1000.0, 3000.0, 0.5};
    // Any base unit other than G and ML is priced by the piece, with no lower bound, so a very
    // cheap piece raises no warning.
    return {"قطعة", 1.0, 5000.0, std::nullopt};
}

// Pounds per display unit of a cost in thousandths of a cent per base unit.
double pounds(std::int64_t milli_cents, const DisplayUnit& unit) {
    // Multiplied first, so that a round price such as 0.5 a kilo stays exactly that.
    return static_cast<double>(milli_cents) * unit.multiplier / 100000.0;
}

double rounded_2(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

// With a stored cost of 2000 per gram, 20 pounds a kilo, a line at 10,000 has ratio 5 and warns at
// 100 a kilo; one at 400 has ratio 0.2 and warns too. Both ratio limits are inclusive, while the
// fixed bounds are strict: 3000 a kilo passes for a material without a cost.
std::optional<std::string> price_warning_for_line(std::string_view material,
                                                  std::string_view base_unit,
                                                  std::int64_t line_cost_milli_cents,
                                                  std::int64_t current_cost_milli_cents) {
    // A free line has no price to judge.
    if (line_cost_milli_cents <= 0) return std::nullopt;
    const DisplayUnit unit = display_unit(base_unit);
    const double price = pounds(line_cost_milli_cents, unit);
    if (current_cost_milli_cents <= 0) {
        if (price > unit.upper) {
            return fmt::format(
                "«{}»: {:.2f} ج/{} سعر كبير جداً. اتأكد إن السعر مكتوب للـ{} مش للجرام.", material,
                price, unit.word, unit.word);
        }
        if (unit.lower && price < *unit.lower) {
            return fmt::format("«{}»: {:.2f} ج/{} سعر صغير جداً. اتأكد إنك كتبت سعر الـ{} كله.",
                               material, price, unit.word, unit.word);
        }
        return std::nullopt;
    }
    const double ratio =
        static_cast<double>(line_cost_milli_cents) / static_cast<double>(current_cost_milli_cents);
    const double average = pounds(current_cost_milli_cents, unit);
    if (ratio >= 5.0) {
        return fmt::format(
            "«{}»: {:.2f} ج/{}، يعني {:.0f} أضعاف متوسطها ({:.2f} ج/{}). اتأكد إن السعر مكتوب "
            "للـ{} مش للجرام / للعلبة.",
            material, price, unit.word, ratio, average, unit.word, unit.word);
    }
    if (ratio <= 0.2) {
        return fmt::format(
            "«{}»: {:.2f} ج/{}، أقل من خُمس متوسطها ({:.2f} ج/{}). اتأكد من السعر والوحدة.",
            material, price, unit.word, average, unit.word);
    }
    return std::nullopt;
}

std::vector<PriceWarningDto> price_warnings(db::Connection& conn, std::int64_t invoice_id) {
    // The net unit cost is judged where there is one; a line whose discounts bring it to 0 falls
    // back to the unit cost entered. The material's cost is the one stored at the time of the
    // call.
    auto st = conn.cached(
        "SELECT r.id, r.name, r.base_unit, CASE WHEN i.net_unit_cost_milli_cents > 0 THEN "
        "i.net_unit_cost_milli_cents ELSE i.unit_cost_milli_cents END, "
        "r.cost_per_base_unit_milli_cents FROM purchase_invoice_items i JOIN raw_materials r ON "
        "r.id = i.raw_material_id WHERE i.purchase_invoice_id = ?1 ORDER BY i.id");
    st.bind(1, invoice_id);
    std::vector<PriceWarningDto> out;
    while (st.step()) {
        const auto id = db::column_int64(st, 0);
        const auto name = db::column_text(st, 1);
        const auto base_unit = db::column_text(st, 2);
        const auto line_cost = db::column_int64(st, 3);
        const auto current = db::column_int64(st, 4);
        auto message = price_warning_for_line(name, base_unit, line_cost, current);
        if (!message) continue;
        const DisplayUnit unit = display_unit(base_unit);
        out.push_back(PriceWarningDto{
            .raw_material_id = id,
            .material = name,
            .unit = std::string(unit.word),
            .price_egp = rounded_2(pounds(line_cost, unit)),
            .average_egp = current > 0 ? std::optional<double>(rounded_2(pounds(current, unit)))
                                       : std::nullopt,
            .message = std::move(*message),
        });
    }
    return out;
}

}  // namespace purchase_pricing
