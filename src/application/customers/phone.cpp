/*
 * Reduces a typed phone number to bare digits, then to one national form whose length is checked
 * last.
 */
#include "application/customers/phone.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "application/customers/texts.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"

namespace customers {

std::string normalize_digits(std::string_view text) {
    std::string out = text::latin_digits(text);
    std::erase_if(out, [](char c) { return c < '0' || c > '9'; });
    return out;
}

std::string normalize_phone(std::string_view text) {
    std::string digits = normalize_digits(text);
    // "0020" is replaced at any length, but a bare "20" needs exactly 12 digits, since shorter
    // local numbers may begin with it.
    if (digits.starts_with("0020")) {
        digits.replace(0, 4, "0");
    } else if (digits.size() == 12 && digits.starts_with("20")) {
        digits.replace(0, 2, "0");
    }
    if (digits.size() < 8 || digits.size() > 15) {
        throw core::AppError::Validation(core::texts::customers::kBadPhone);
    }
    return digits;
}

}  // namespace customers
