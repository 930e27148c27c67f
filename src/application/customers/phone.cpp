#include "application/customers/phone.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace customers {

std::string normalize_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= '0' && c <= '9') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (i + 1 >= text.size()) continue;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        // U+0660..U+0669 are D9 A0..D9 A9 in UTF-8, U+06F0..U+06F9 are DB B0..DB B9.
        if (c == 0xD9 && next >= 0xA0 && next <= 0xA9) {
            out.push_back(static_cast<char>('0' + (next - 0xA0)));
            ++i;
        } else if (c == 0xDB && next >= 0xB0 && next <= 0xB9) {
            out.push_back(static_cast<char>('0' + (next - 0xB0)));
            ++i;
        }
    }
    return out;
}

std::string normalize_phone(std::string_view text) {
    std::string digits = normalize_digits(text);
    if (digits.starts_with("0020")) {
        digits.replace(0, 4, "0");
    } else if (digits.size() == 12 && digits.starts_with("20")) {
        digits.replace(0, 2, "0");
    }
    if (digits.size() < 8 || digits.size() > 15) {
        throw core::AppError::Validation("رقم التليفون مش مظبوط.");
    }
    return digits;
}

}  // namespace customers
