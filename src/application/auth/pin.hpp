#pragma once
// What a valid PIN is, and how PINs are stored and checked: only as bcrypt texts (version
// "2b", cost 12, 16 salt bytes from the operating system's generator), never in clear.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace auth {

inline constexpr int kPinHashCost = 12;

// Checked instead of a stored hash when a login names no active account, so that an unknown
// name costs the same bcrypt work as a known one and names cannot be told apart by the time
// the answer takes. Made from a random PIN that was thrown away; whether a PIN matches it does
// not matter, as the answer is a failure either way.
inline constexpr std::string_view kNoAccountPinHash =
    "$2b$12$vFNcE4eYvM5jmRk86j9xnOL007ZcoalOnzD/pAr1qBLjz5bWzABPu";

// A PIN as its ASCII digits: one typed in Arabic-Indic or Persian digits is the same PIN. Every
// function below reads the PIN through it, and stored PINs were only ever ASCII digits, so each
// of them still matches.
std::string pin_text(std::string_view pin);

// 4 to 8 digits, nothing trimmed. Throws core::AppError::InvalidPinFormat.
void validate_pin_format(std::string_view pin);

// The error of a failed hashing step: core::AppError::Database "PIN hash failed: {}".
core::AppError pin_hash_error(std::string_view reason);

// The bcrypt text of the PIN, 60 characters. Throws pin_hash_error on a failure of the random
// source or of hashing.
std::string hash_pin(std::string_view pin);
// Same, with the cost given (tests and benchmarks use a low one to stay fast).
std::string hash_pin(std::string_view pin, int cost);

// True only when the stored text is a bcrypt hash (prefix "$2a$", "$2b$" or "$2y$") and the
// PIN matches it. Any other stored text, or a failure of hashing, answers false: callers
// treat it exactly like a wrong PIN.
bool verify_pin(std::string_view pin, std::string_view stored_hash) noexcept;

// How many bcrypt computations verify_pin has run in this process (checks refused before
// hashing, for a text without the bcrypt form, are not counted).
std::uint64_t pin_verifications_run() noexcept;

}  // namespace auth
