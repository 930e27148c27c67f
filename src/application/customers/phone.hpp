#pragma once
// The one reading of a mobile number that every feature keys customers by: the customer
// records, the order link and the WhatsApp links.

#include <string>
#include <string_view>

namespace customers {

// The text's digits as ASCII: '0'-'9', Arabic-Indic and Persian digits mapped to them, every
// other character dropped. Never fails.
std::string normalize_digits(std::string_view text);

// The stored form of a phone: its digits with an international "0020" prefix, or the "20" of
// a 12-digit number, written as the national "0"; 8 to 15 digits. Throws
// core::AppError::Validation "رقم التليفون مش مظبوط." otherwise.
std::string normalize_phone(std::string_view text);

}  // namespace customers
