#pragma once
// Sums and differences of the owner data sets: an amount beyond 64 bits is an error, never a
// wrapped figure sent to the owner.

#include <cstdint>

#include "core/app_error.hpp"

namespace owner_details {

inline std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        throw core::AppError::ArithmeticOverflow("Result exceeds i64 bounds");
    return out;
}

inline std::int64_t checked_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        throw core::AppError::ArithmeticOverflow("Result exceeds i64 bounds");
    return out;
}

inline std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        throw core::AppError::ArithmeticOverflow("Result exceeds i64 bounds");
    return out;
}

}  // namespace owner_details
