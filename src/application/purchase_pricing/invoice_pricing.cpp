/*
 * Prices a purchase invoice in integers and averages material costs. price_invoice_lines first
 * takes each line's gross and own discount, then works out the invoice discount on the summed nets
 * and spreads it over the lines, and only then derives the unit costs, since these must reflect
 * both discounts. The functions share no state, so a result depends on the arguments alone.
 */
#include "application/purchase_pricing/invoice_pricing.hpp"

#include <cmath>
#include <limits>

#include "application/purchase_pricing/line_cost.hpp"
#include "application/purchase_pricing/texts.hpp"
#include "core/app_error.hpp"
#include "domain/money.hpp"

namespace purchase_pricing {

namespace {

using i128 = __int128;

constexpr std::int64_t kFullBp = 10000;

// Compared as unsigned, so that a negative value is out of range too.
bool bp_out_of_range(std::int64_t bp) noexcept {
    return static_cast<std::uint64_t>(bp) > static_cast<std::uint64_t>(kFullBp);
}

// Each caller passes the text for its own sum, so the error says which total could not be held.
std::int64_t add(std::int64_t a, std::int64_t b,
                 const core::Said<core::ErrorKind::ArithmeticOverflow, 0>& what) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw core::AppError::ArithmeticOverflow(what);
    return out;
}

// floor((value × bp + 5000) / 10000); never above value for bp <= 10000.
std::int64_t percent_of(std::int64_t value, std::int64_t bp) {
    // 1250 bp of 999 cents is 124.875: (1,248,750 + 5,000) / 10,000 gives 125.
    return static_cast<std::int64_t>((i128{value} * bp + kFullBp / 2) / kFullBp);
}

// Turns a line's net cents back into thousandths of a cent per base unit: 1500 cents for 2000
// milli-units give 750,000. A quantity of 0 or less gives 0 instead of a division by it. A tiny
// quantity with a huge value can pass 64 bits, hence the check before the cast.
std::int64_t net_unit_cost(std::int64_t net_cents, std::int64_t quantity_milli) {
    if (quantity_milli <= 0) return 0;
    const i128 cost = (i128{net_cents} * 1'000'000 + quantity_milli / 2) / quantity_milli;
    if (cost > std::numeric_limits<std::int64_t>::max()) {
        throw core::AppError::ArithmeticOverflow(core::texts::purchase_pricing::kResultOverflow);
    }
    return static_cast<std::int64_t>(cost);
}

}  // namespace

// Example: lines of 1000 and 500 cents gross, the first with 10 % off, leave nets of 900 and 500.
// An invoice discount of 5 % plus 30 cents is 70 + 30 = 100, shared as 64 and 36, so the nets end
// at 836 and 464. The total discount is 200 and the net total 1300, the sum of those nets.
PricedPurchaseInvoice price_invoice_lines(std::span<const PurchaseLineInput> lines,
                                          std::int64_t invoice_discount_bp,
                                          std::int64_t invoice_discount_amount_cents) {
    if (bp_out_of_range(invoice_discount_bp)) {
        throw core::AppError::Validation(core::texts::purchase_pricing::kInvoicePercentRange);
    }
    if (invoice_discount_amount_cents < 0) throw core::AppError::NegativeAmount();

    PricedPurchaseInvoice out;
    out.lines.reserve(lines.size());
    std::int64_t sum_net = 0;
    for (const auto& in : lines) {
        if (bp_out_of_range(in.discount_percent_bp)) {
            throw core::AppError::Validation(core::texts::purchase_pricing::kLinePercentRange);
        }
        PricedPurchaseLine line;
        line.gross_cents = line_cost_cents(in.quantity_milli, in.unit_cost_milli_cents);
        line.line_discount_cents = percent_of(line.gross_cents, in.discount_percent_bp);
        line.net_cents = line.gross_cents - line.line_discount_cents;
        out.subtotal_cents = add(out.subtotal_cents, line.gross_cents,
                                 core::texts::purchase_pricing::kSubtotalOverflow);
        sum_net = add(sum_net, line.net_cents, core::texts::purchase_pricing::kSubtotalOverflow);
        out.lines.push_back(line);
    }

    const std::int64_t discount =
        add(percent_of(sum_net, invoice_discount_bp), invoice_discount_amount_cents,
            core::texts::purchase_pricing::kInvoiceDiscountOverflow);
    // A discount equal to the lines' value passes and leaves an invoice of 0; one cent more would
    // drive a net below 0.
    if (discount > sum_net)
        throw core::AppError::Validation(core::texts::purchase_pricing::kDiscountAboveValue);
    // From here sum_net is at least 1 too, so the shares have a non-zero total to be measured
    // against.
    if (discount >= 1) {
        std::vector<std::int64_t> nets;
        nets.reserve(out.lines.size());
        for (const auto& line : out.lines) nets.push_back(line.net_cents);
        const auto shares = money::allocate_proportional(nets, discount);
        for (std::size_t i = 0; i < out.lines.size(); ++i) {
            out.lines[i].invoice_discount_share_cents = shares[i];
            out.lines[i].net_cents -= shares[i];
        }
    }

    for (std::size_t i = 0; i < out.lines.size(); ++i) {
        auto& line = out.lines[i];
        line.net_unit_cost_milli_cents = net_unit_cost(line.net_cents, lines[i].quantity_milli);
        // Each line's discounts are at most its gross, so these sums stay below the subtotal.
        out.discount_cents += line.line_discount_cents + line.invoice_discount_share_cents;
    }
    out.invoice_discount_cents = discount;
    out.net_total_cents = out.subtotal_cents - out.discount_cents;
    return out;
}

std::int64_t weighted_average_cost(std::int64_t stock_milli, std::int64_t cost_milli_cents,
                                   std::int64_t received_milli,
                                   std::int64_t received_cost_milli_cents) {
    if (received_milli < 1 || cost_milli_cents < 0 || received_cost_milli_cents < 0) {
        throw core::AppError::NegativeAmount();
    }
    // An empty or negative stock has no value to weigh in. Otherwise 2000 milli-units at 500,000
    // joined by 3000 at 600,000 give 560,000.
    if (stock_milli <= 0) return received_cost_milli_cents;
    const i128 quantity = i128{stock_milli} + received_milli;
    const i128 value = i128{stock_milli} * cost_milli_cents +
                       i128{received_milli} * received_cost_milli_cents + quantity / 2;
    // A mean of two costs that fit 64 bits fits too.
    return static_cast<std::int64_t>(value / quantity);
}

}  // namespace purchase_pricing

namespace purchasing {

std::int64_t discount_percent_to_bp(std::optional<double> percent) {
    const double p = percent.value_or(0.0);
    // NaN fails both comparisons, so only the isfinite test catches it.
    if (!std::isfinite(p) || p < 0.0 || p > 100.0) {
        throw core::AppError::Validation(core::texts::purchase_pricing::kPercentRange);
    }
    // 0.29 * 100.0 falls just under 29 in binary, and the cast alone would cut it to 28.
    return static_cast<std::int64_t>(std::round(p * 100.0));
}

}  // namespace purchasing
