#pragma once
// Shared arithmetic on money: signed 64-bit cents, products formed in 128 bits, sums checked.
// Failures are thrown as core::AppError.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace money {

// The shortest plain decimal text that reads back as the same number: no exponent, and no
// fraction for a whole number (15 for 15.0, 12.5, 0.0000001); "NaN", "inf" and "-inf" for the
// values that are no number.
std::string plain_decimal(double value);

// Cents as pounds with exactly two decimals, the form money takes in a message to the user:
// 150 is "1.50", 5 is "0.05", -150 is "-1.50".
std::string pounds_text(std::int64_t cents);

// Spreads `amount` cents over the weights by largest remainder: each line gets the floor of
// its share, the leftover cents go one each to the largest remainders, ties to the earlier
// line. Throws NegativeAmount for amount < 0, PriceMismatch when amount exceeds the weights'
// total. A total of zero or below spreads nothing (all zeros).
std::vector<std::int64_t> allocate_proportional(std::span<const std::int64_t> weights,
                                                std::int64_t amount);

// A percentage from 0 to 100, rounded half away from zero; anything else (NaN included)
// throws InvalidDiscount naming the value received.
std::uint32_t validate_discount_percent(double percent);

// The cash that should be in the drawer. Throws NegativeAmount for a negative input,
// ArithmeticOverflow when a sum leaves the 64-bit range. The balance itself may be negative.
std::int64_t drawer_balance(std::int64_t opening_float, std::int64_t cash_sales,
                            std::int64_t other_pay_ins, std::int64_t cash_returns,
                            std::int64_t expense_payouts, std::int64_t cash_drops);

// The money text of the store's Arabic messages, without a currency word: the whole units
// alone when the amount divides by 100 (300 is "3", -300 is "-3"), else the sign, the whole
// units, "." and two digits of cents (350 is "3.50", -5 is "-0.05").
std::string format_cents(std::int64_t cents);

}  // namespace money
