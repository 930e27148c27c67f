#pragma once
// The one reading of SQLite's refusal of an integer SUM beyond the 64-bit range, shared by the
// reads that total money.

#include <string_view>

namespace core {
class AppError;
}  // namespace core

namespace sums {

// Rethrows `e`, except SQLite's refusal of an integer SUM beyond the 64-bit range, which is
// rethrown as the overflow it is: core::AppError::ArithmeticOverflow with `what`. For the catch
// block around a summing read.
[[noreturn]] void rethrow_sum_error(const core::AppError& e, std::string_view what);

}  // namespace sums
