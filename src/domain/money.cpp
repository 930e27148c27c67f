/*
 * Does the arithmetic on cents and writes amounts as text. Sums that could leave 64 bits go
 * through checked_add, products are formed in 128 bits, and refused input is thrown as an AppError
 * before any result is returned. The functions share no state, so they can be called in any order.
 */
#include "domain/money.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "domain/texts.hpp"

namespace money {

namespace {

using i128 = __int128;

using texts = core::texts::domain;

// The caller passes the message, so the error can tell which sum overflowed.
std::int64_t checked_add(std::int64_t a, std::int64_t b,
                         const core::Said<core::ErrorKind::ArithmeticOverflow, 0>& what) {
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out)) throw core::AppError::ArithmeticOverflow(what);
    return out;
}

}  // namespace

std::string plain_decimal(double value) { return text::plain_decimal(value); }

std::string pounds_text(std::int64_t cents) {
    // The magnitude in 128 bits, so that the most negative number has one too.
    const i128 magnitude = cents < 0 ? -i128{cents} : i128{cents};
    const auto whole = static_cast<std::uint64_t>(magnitude / 100);
    const auto fraction = static_cast<unsigned>(magnitude % 100);
    return fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", whole, fraction);
}

std::vector<std::int64_t> allocate_proportional(std::span<const std::int64_t> weights,
                                                std::int64_t amount) {
    if (amount < 0) throw core::AppError::NegativeAmount();
    if (weights.empty()) return {};

    const i128 total = std::accumulate(weights.begin(), weights.end(), i128{0});
    // A total of zero must return here: it would otherwise be reported as a mismatch by the next
    // check, and the divisions below rely on a positive total.
    if (amount == 0 || total <= 0) return std::vector<std::int64_t>(weights.size(), 0);
    if (amount > total) {
        // Here total < amount <= INT64_MAX, so the total fits 64 bits.
        throw core::AppError::PriceMismatch(static_cast<std::int64_t>(total), amount);
    }

    // A line's position and what its division left over, so that sorting by remainder does not
    // lose track of which share to raise.
    struct Line {
        std::size_t index;
        i128 remainder;
    };
    std::vector<std::int64_t> shares(weights.size());
    std::vector<Line> lines(weights.size());
    i128 placed = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Both factors fit 64 bits, so the product always fits 128. For weights 500, 300, 200 and
        // amount 99 the shares are 49, 29, 19 and the remainders 500, 700, 800.
        const i128 product = i128{weights[i]} * amount;
        const i128 share = product / total;  // rounds toward zero
        // |share| <= |weight| because amount <= total, so it fits 64 bits.
        shares[i] = static_cast<std::int64_t>(share);
        lines[i] = {i, product - share * total};
        placed += share;
    }

    // The sort must be stable: it keeps equal remainders in line order, which gives the earlier
    // line the cent.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.remainder > b.remainder; });
    // In the example above 99 - 97 = 2 cents are left; they go to the third and second lines,
    // giving 49, 30, 20. When no weight is negative, fewer cents are left than there are lines
    // with a remainder, so one pass is enough and a zero weight gets nothing.
    i128 leftover = i128{amount} - placed;
    for (const auto& line : lines) {
        if (leftover <= 0) break;
        ++shares[line.index];
        --leftover;
    }
    return shares;
}

std::uint32_t validate_discount_percent(double percent) {
    // The range is checked before rounding, so 100.4 is refused and not rounded to 100, while 12.5
    // gives 13. NaN fails both comparisons and falls through to the throw.
    if (percent >= 0.0 && percent <= 100.0) return static_cast<std::uint32_t>(std::round(percent));
    throw core::AppError::InvalidDiscount(texts::kDiscountPercent, plain_decimal(percent));
}

std::int64_t drawer_balance(std::int64_t opening_float, std::int64_t cash_sales,
                            std::int64_t other_pay_ins, std::int64_t cash_returns,
                            std::int64_t expense_payouts, std::int64_t cash_drops) {
    // Signs are checked before any sum, so a negative input is reported as such even when the
    // other amounts would overflow.
    for (const auto v :
         {opening_float, cash_sales, other_pay_ins, cash_returns, expense_payouts, cash_drops}) {
        if (v < 0) throw core::AppError::NegativeAmount();
    }
    constexpr const auto& in_what = texts::kDrawerInflow;
    constexpr const auto& out_what = texts::kDrawerOutflow;
    // Money in and money out are summed apart: 10000 + 5000 + 0 in and 2000 + 500 + 3000 out leave
    // 9500.
    const auto inflow =
        checked_add(checked_add(opening_float, cash_sales, in_what), other_pay_ins, in_what);
    const auto outflow =
        checked_add(checked_add(cash_returns, expense_payouts, out_what), cash_drops, out_what);
    std::int64_t balance;
    if (__builtin_sub_overflow(inflow, outflow, &balance)) {
        throw core::AppError::ArithmeticOverflow(texts::kDrawerBalance);
    }
    return balance;
}

std::string format_cents(std::int64_t cents) {
    // Through unsigned, so that the most negative amount has a magnitude too.
    const std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const std::string sign = cents < 0 ? "-" : "";
    const std::uint64_t units = magnitude / 100;
    const std::uint64_t rest = magnitude % 100;
    if (rest == 0) return sign + std::to_string(units);
    // The remainder needs its leading zero below ten: 305 gives "3.05", not "3.5".
    return sign + std::to_string(units) + (rest < 10 ? ".0" : ".") + std::to_string(rest);
}

}  // namespace money
