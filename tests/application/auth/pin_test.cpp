/*
 * Checks the PIN functions on their own, without a database. A PIN is first held to its format of
 * four to eight digits, then hashed with bcrypt, and later compared with the stored text. Latin,
 * Arabic-Indic and Persian digits count as the same digits throughout, both when a PIN is set and
 * when it is verified. Unusable stored texts simply fail to match, whereas a hash that cannot be
 * made raises a database error.
 */
#include "application/auth/pin.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/app_error.hpp"

namespace {

// Digits of the Arabic and Persian keyboards are accepted along with ASCII ones, and signs,
// letters and spaces are not.
TEST(PinFormat, AcceptsFourToEightAsciiDigitsOnly) {
    struct Case {
        std::string pin;
        bool ok;
    };
    // Length is counted in digits, not bytes: "١٢٣" takes six bytes in UTF-8 and is still too
    // short. The last case gives its length explicitly so that the NUL stays inside the string,
    // and splits the literal so that "\0" does not swallow the following 3 as part of an octal
    // escape.
    const Case cases[] = {
        {"1234", true},
        {"12345678", true},
        {"0000", true},
        {"123", false},
        {"123456789", false},
        {"", false},
        {"12a4", false},
        {" 1234", false},
        {"1234 ", false},
        {"-123", false},
        {"١٢٣٤", true},
        {"۱۲۳۴۵", true},
        {"١٢٣", false},
        {"١٢٣٤٥٦٧٨٩", false},
        {"١٢a٤", false},
        {std::string("12\0"
                     "34",
                     5),
         false},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(auth::validate_pin_format(c.pin)) << c.pin;
            continue;
        }
        try {
            auth::validate_pin_format(c.pin);
            // Without this, a bad PIN that threw nothing would pass unnoticed.
            ADD_FAILURE() << "accepted: " << c.pin;
        } catch (const core::AppError& e) {
            EXPECT_TRUE(e.is(core::AppError::Kind::InvalidPinFormat));
            EXPECT_EQ(e.fmt(), "Invalid PIN format: الـ PIN لازم يكون من 4 لـ 8 أرقام.") << c.pin;
        }
    }
}

TEST(PinHash, StoresBcrypt2bAtCost12AndVerifies) {
    // No cost is given, so this is the case that pins the default of 12.
    const std::string stored = auth::hash_pin("4821");
    EXPECT_EQ(stored.size(), 60u);
    EXPECT_TRUE(stored.starts_with("$2b$12$")) << stored;
    EXPECT_EQ(stored.find("4821"), std::string::npos);
    EXPECT_TRUE(auth::verify_pin("4821", stored));
    EXPECT_FALSE(auth::verify_pin("4822", stored));
}

// A PIN typed in Arabic-Indic or Persian digits is the same PIN, whichever way it was set.
TEST(PinHash, TheDigitsOfAnArabicKeyboardAreTheSamePin) {
    // Cost 4 is the lowest bcrypt allows and keeps the hashing quick.
    const std::string latin_set = auth::hash_pin("2468", 4);
    EXPECT_TRUE(auth::verify_pin("٢٤٦٨", latin_set));
    EXPECT_TRUE(auth::verify_pin("۲۴۶۸", latin_set));
    EXPECT_FALSE(auth::verify_pin("٢٤٦٩", latin_set));
    const std::string arabic_set = auth::hash_pin("٢٤٦٨", 4);
    EXPECT_TRUE(auth::verify_pin("2468", arabic_set));
    // Only the digits are converted; other text passes through, so this function does not check
    // the format.
    EXPECT_EQ(auth::pin_text("PIN ٢٤6۸"), "PIN 2468");
}

TEST(PinHash, SaltsDifferBetweenHashes) {
    const auto a = auth::hash_pin("4821", 4);
    const auto b = auth::hash_pin("4821", 4);
    // Equal PINs give different texts, so stored hashes cannot be compared with each other;
    // verify_pin is needed.
    EXPECT_NE(a, b);
    EXPECT_TRUE(auth::verify_pin("4821", a));
    EXPECT_TRUE(auth::verify_pin("4821", b));
}

TEST(PinHash, StoredTextsThatAreNoBcryptHashNeverMatch) {
    const std::string good = auth::hash_pin("4821", 4);
    const std::string body = good.substr(3);  // "04$…" after the "$2b" version
    const std::string cases[] = {
        "",
        "4821",                                 // a PIN stored in clear
        "$1$abcdefgh$0123456789abcdefghijkl",   // MD5-crypt
        "$6$saltsalt$" + std::string(86, 'a'),  // SHA-512-crypt
        "$2x" + body,                           // the broken pre-2011 variant
        good.substr(0, 59),                     // truncated
        good + "x",                             // too long
        "$2b$04$" + std::string(53, '!'),       // bcrypt prefix, garbage body
    };
    // Each of these must give false and not throw, so a damaged row acts like a wrong PIN.
    for (const auto& stored : cases) {
        EXPECT_FALSE(auth::verify_pin("4821", stored)) << stored;
    }
}

TEST(PinHash, OtherBcryptVersionsStillVerify) {
    const std::string good = auth::hash_pin("4821", 4);
    // Only the version prefix is exchanged; salt and digest stay those of the "$2b" hash.
    EXPECT_TRUE(auth::verify_pin("4821", "$2a" + good.substr(3)));
    EXPECT_TRUE(auth::verify_pin("4821", "$2y" + good.substr(3)));
}

TEST(PinHash, ErrorsCarryTheirReason) {
    EXPECT_EQ(auth::pin_hash_error("no entropy").fmt(),
              "Database error: PIN hash failed: no entropy");
    try {
        auth::hash_pin("4821", 99);  // beyond bcrypt's cost range
        ADD_FAILURE() << "cost 99 accepted";
    } catch (const core::AppError& e) {
        EXPECT_TRUE(e.is(core::AppError::Kind::Database));
        EXPECT_TRUE(e.fmt().starts_with("Database error: PIN hash failed: ")) << e.fmt();
    }
}

}  // namespace
