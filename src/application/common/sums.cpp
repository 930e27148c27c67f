#include "application/common/sums.hpp"

#include <string>

#include "core/app_error.hpp"

namespace sums {

void rethrow_sum_error(const core::AppError& e, std::string_view what) {
    // SQLite's own text when an integer SUM leaves the 64-bit range.
    constexpr std::string_view kSqliteOverflow = "integer overflow";
    if (e.is(core::AppError::Kind::Database) && e.message() == kSqliteOverflow) {
        throw core::AppError::ArithmeticOverflow(std::string(what));
    }
    throw e;
}

}  // namespace sums
