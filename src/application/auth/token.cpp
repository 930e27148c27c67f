/*
 * Makes session tokens and the digests that stand for them in the database. A token starts as 16
 * random bytes from OpenSSL, gets its version and variant bits set and is written as hyphenated
 * hex. Digesting is a separate step on the finished text, so the same token gives the same digest
 * each time.
 */
#include "application/auth/token.hpp"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "application/auth/detail.hpp"
#include "application/auth/texts.hpp"
#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "core/sha256.hpp"

namespace auth {

namespace {

std::string openssl_error_text() {
    // Takes the oldest queued error; the clear below drops the rest, so a later failure doesn't
    // report a stale one.
    const unsigned long code = ERR_get_error();
    if (code == 0) return "unknown OpenSSL error";
    std::array<char, 256> buf{};
    ERR_error_string_n(code, buf.data(), buf.size());
    ERR_clear_error();
    return buf.data();
}

}  // namespace

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
    // RAND_bytes takes its length as an int, so a larger size would not survive the cast below.
    if (out.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("request too large");
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        return std::unexpected(openssl_error_text());
    }
    return {};
}

std::string new_session_token() {
    std::array<std::uint8_t, 16> b{};
    if (auto ok = fill_random(b); !ok) {
        throw core::AppError::Database(core::texts::auth::kTokenGenerationFailed, ok.error());
    }
    // The high half of byte 6 becomes 4 and the low half stays random: 0xAB gives 0x0B, then 0x4B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string hex = helpers::sha256_hex(b);          // plain hex of the 16 bytes
    // The groups of 8, 4, 4, 4 and 12 digits make 32, and four hyphens bring the text to 36.
    return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                       hex.substr(16, 4), hex.substr(20, 12));
}

std::string token_digest(std::string_view token) {
    const auto digest = sha256::digest(token);
    if (!digest) {
        throw core::AppError::Database(core::texts::auth::kTokenDigestFailed, openssl_error_text());
    }
    return helpers::sha256_hex(*digest);
}

}  // namespace auth
