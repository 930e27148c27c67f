/*
 * Converts, checks, hashes and verifies PINs with bcrypt through libcrypt. Hashing and verifying
 * both pass the typed text through pin_text first, so a stored hash matches whichever accepted
 * digit form is typed later. hash_pin reports failures by throwing, while verify_pin answers false
 * for them. The state the calls share is an atomic count of the bcrypt checks that verify_pin
 * starts.
 */
#include "application/auth/pin.hpp"

#include <crypt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>

#include "application/auth/detail.hpp"
#include "application/auth/texts.hpp"
#include "core/text.hpp"

namespace auth {

namespace {

constexpr std::size_t kBcryptLength = 60;
constexpr std::size_t kSaltBytes = 16;

// A bcrypt hash carries its cost as two digits after the "$2b$" prefix, so a cost of 12 needs '1'
// at index 4 and '2' at index 5. Changing kPinHashCost without a new kNoAccountPinHash stops the
// build here.
static_assert(kNoAccountPinHash.size() == kBcryptLength &&
                  kNoAccountPinHash.substr(0, 4) == "$2b$" &&
                  kNoAccountPinHash[4] - '0' == kPinHashCost / 10 &&
                  kNoAccountPinHash[5] - '0' == kPinHashCost % 10,
              "the hash for unknown names must cost what a stored one costs");

std::atomic<std::uint64_t> verifications{0};

bool has_bcrypt_form(std::string_view stored) {
    if (stored.size() != kBcryptLength) return false;
    return stored.starts_with("$2a$") || stored.starts_with("$2b$") || stored.starts_with("$2y$");
}

std::string errno_text(int err) {
    return err != 0 ? std::string(std::strerror(err)) : std::string("unknown error");
}

}  // namespace

bool all_ascii_digits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string pin_text(std::string_view pin) { return text::latin_digits(pin); }

// Size is counted after conversion, where an accepted character is one byte: "1234" passes, "123"
// and "12a4" are refused.
void validate_pin_format(std::string_view typed) {
    const std::string pin = pin_text(typed);
    if (pin.size() < 4 || pin.size() > 8 || !all_ascii_digits(pin)) {
        throw core::AppError::InvalidPinFormat(core::texts::auth::kPinFormat);
    }
}

core::AppError pin_hash_error(std::string_view reason) {
    return core::AppError::Database(core::texts::auth::kPinHashFailed, reason);
}

std::string hash_pin(std::string_view pin) { return hash_pin(pin, kPinHashCost); }

// Length and digits are not checked here; that is validate_pin_format's part.
std::string hash_pin(std::string_view typed, int cost) {
    const std::string pin = pin_text(typed);
    // crypt_rn reads a C string and would stop at the NUL, hashing just the part before it.
    if (pin.find('\0') != std::string_view::npos) throw pin_hash_error("PIN contains a NUL byte");

    std::array<std::uint8_t, kSaltBytes> salt_bytes{};
    if (auto ok = fill_random(salt_bytes); !ok) throw pin_hash_error(ok.error());

    std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
    errno = 0;
    if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost),
                          reinterpret_cast<const char*>(salt_bytes.data()),
                          static_cast<int>(kSaltBytes), setting.data(),
                          static_cast<int>(setting.size()))) {
        throw pin_hash_error(errno_text(errno));
    }

    const std::string phrase(pin);
    auto data = std::make_unique<crypt_data>();
    errno = 0;
    const char* out =
        crypt_rn(phrase.c_str(), setting.data(), data.get(), static_cast<int>(sizeof(crypt_data)));
    // The result points into data, so it is copied before the wipe below.
    std::string hashed = out ? std::string(out) : std::string();
    OPENSSL_cleanse(data.get(), sizeof(crypt_data));
    // A null result became an empty string above, so this one test catches both a failed call and
    // output that is not bcrypt.
    if (!has_bcrypt_form(hashed)) throw pin_hash_error(errno_text(errno));
    return hashed;
}

bool verify_pin(std::string_view typed, std::string_view stored_hash) noexcept {
    try {
        const std::string pin = pin_text(typed);
        // A malformed stored hash is refused before any bcrypt work and is not counted in
        // verifications.
        if (!has_bcrypt_form(stored_hash) || pin.find('\0') != std::string_view::npos) {
            return false;
        }
        const std::string phrase(pin);
        // The stored hash doubles as the setting: crypt_rn takes the variant, cost and salt from
        // it, so hashes made at another cost still verify.
        const std::string setting(stored_hash);
        auto data = std::make_unique<crypt_data>();
        verifications.fetch_add(1, std::memory_order_relaxed);
        const char* out = crypt_rn(phrase.c_str(), setting.c_str(), data.get(),
                                   static_cast<int>(sizeof(crypt_data)));
        // The length is compared first because CRYPTO_memcmp reads setting.size() bytes from both
        // sides; its time does not depend on where they differ. This must precede the wipe, since
        // out points into data.
        const bool match = out && std::strlen(out) == setting.size() &&
                           CRYPTO_memcmp(out, setting.data(), setting.size()) == 0;
        OPENSSL_cleanse(data.get(), sizeof(crypt_data));
        return match;
    } catch (...) {
        return false;  // allocation failure: treated like any failed check
    }
}

// Relaxed order is enough, as the number guards no other data.
std::uint64_t pin_verifications_run() noexcept {
    return verifications.load(std::memory_order_relaxed);
}

}  // namespace auth
