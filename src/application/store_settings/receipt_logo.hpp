#pragma once
// The receipt logo setting: a small JSON record {"w", "h", "data"} (or [w, h, data]) holding
// the size in printer dots and the packed 1-bit bitmap in standard base64.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace store_settings {

// Rows top to bottom, ceil(width / 8) bytes each; the most significant bit is the leftmost dot
// and a set bit prints black. The low bits of a row's last byte are padding.
struct DecodedReceiptLogo {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint8_t> bits;
};

// Strict RFC 4648 base64 with the standard alphabet: whole 4-character groups, correct "="
// padding, no white space, and zero unused bits before the padding. Nothing on any fault.
std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

// The bitmap of a stored logo text, or nothing when the text is not a printable logo. The
// reason is not given: the update reports one message, the receipt prints no logo.
std::optional<DecodedReceiptLogo> parse_receipt_logo(std::string_view text);

}  // namespace store_settings
