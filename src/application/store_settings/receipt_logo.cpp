/*
 * Turns the stored logo text into a bitmap in steps that each end in nothing on a fault: strict
 * JSON, the three values, the size limits, the base64 data and last the byte count. The size is
 * checked before the data is decoded, and the decoded length must then match it exactly.
 */
#include "application/store_settings/receipt_logo.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/strict_json.hpp"

namespace store_settings {

namespace {

using json = nlohmann::json;

constexpr std::uint64_t kMaxLogoWidth = 576;
constexpr std::uint64_t kMaxLogoHeight = 320;

// Maps each byte to its value from 0 to 63, or to -1 outside the alphabet. "=" is also -1, which
// is how misplaced padding gets refused.
constexpr std::array<std::int8_t, 256> make_alphabet() {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    constexpr std::string_view chars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < chars.size(); ++i) {
        t[static_cast<unsigned char>(chars[i])] = static_cast<std::int8_t>(i);
    }
    return t;
}

constexpr auto kAlphabet = make_alphabet();

// A dimension: a JSON integer that is not negative. Fractions and exponents make nlohmann
// read a float, which is refused like any other type.
std::optional<std::uint64_t> dimension(const json& v) {
    // Tested first because is_number_integer is true for unsigned values too, and a very large one
    // would not fit an int64.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
    }
    return std::nullopt;
}

struct LogoRecord {
    std::uint64_t w;
    std::uint64_t h;
    std::string data;
};

std::optional<LogoRecord> read_record(const json& v) {
    const json *w = nullptr, *h = nullptr, *data = nullptr;
    if (v.is_object()) {
        const auto iw = v.find("w"), ih = v.find("h"), id = v.find("data");
        // All three keys are needed, but further keys are ignored; the array form must have
        // exactly three elements.
        if (iw == v.end() || ih == v.end() || id == v.end()) return std::nullopt;
        w = &*iw;
        h = &*ih;
        data = &*id;
    } else if (v.is_array() && v.size() == 3) {
        w = &v[0];
        h = &v[1];
        data = &v[2];
    } else {
        return std::nullopt;
    }
    const auto width = dimension(*w);
    const auto height = dimension(*h);
    if (!width || !height || !data->is_string()) return std::nullopt;
    return LogoRecord{*width, *height, data->get<std::string>()};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
    // An empty text passes and decodes to no bytes. parse_receipt_logo still refuses it, since a
    // logo has at least one byte.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t g = 0; g < text.size(); g += 4) {
        const bool last = g + 4 == text.size();
        std::size_t pad = 0;
        if (last) {
            // Padding counts only in the last group and only from its end. In "QQ=A" the pad stays
            // 0, so the "=" goes to the alphabet lookup and fails.
            if (text[g + 3] == '=') pad = text[g + 2] == '=' ? 2 : 1;
        }
        std::uint32_t acc = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            std::uint32_t sextet = 0;
            if (i < 4 - pad) {
                const auto s = kAlphabet[static_cast<unsigned char>(text[g + i])];
                if (s < 0) return std::nullopt;
                sextet = static_cast<std::uint32_t>(s);
            }
            // Padded places shift in six zero bits, so the bytes sit at fixed positions. "QQ=="
            // gives 16, 16, 0, 0, which is 0x410000 and yields the one byte 0x41; "QR==" gives
            // 0x411000 and is refused below for its leftover bits.
            acc = (acc << 6) | sextet;
        }
        // Bits beyond the last whole byte must be zero, so one byte string has one encoding.
        if (pad == 2 && (acc & 0xFFFF) != 0) return std::nullopt;
        if (pad == 1 && (acc & 0xFF) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(acc >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(acc >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(acc));
    }
    return out;
}

std::optional<DecodedReceiptLogo> parse_receipt_logo(std::string_view text) {
    const auto value = strict_json::parse_unique(text);
    if (!value) return std::nullopt;
    auto record = read_record(*value);
    if (!record) return std::nullopt;
    if (record->w < 1 || record->w > kMaxLogoWidth) return std::nullopt;
    if (record->h < 1 || record->h > kMaxLogoHeight) return std::nullopt;
    auto bits = decode_base64_strict(record->data);
    if (!bits) return std::nullopt;
    // Rounds up to whole bytes: 10 dots take 2 bytes, 576 take 72. The limits above keep this sum
    // and the product below far from overflow.
    const std::uint64_t stride = (record->w + 7) / 8;
    if (bits->size() != stride * record->h) return std::nullopt;
    return DecodedReceiptLogo{record->w, record->h, std::move(*bits)};
}

}  // namespace store_settings
