#pragma once
// Sums and differences of the owner data sets: an amount beyond 64 bits is an error, never a
// wrapped figure sent to the owner. The sale path's checked arithmetic, with this one message.

#include <cstdint>

#include "application/common/order_rows.hpp"

namespace owner_details {

inline constexpr const char* kOverflow = "Result exceeds i64 bounds";

inline std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    return helpers::checked_add(a, b, kOverflow);
}

inline std::int64_t checked_sub(std::int64_t a, std::int64_t b) {
    return helpers::checked_sub(a, b, kOverflow);
}

inline std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
    return helpers::checked_mul(a, b, kOverflow);
}

}  // namespace owner_details
