#pragma once
// The check of a name and PIN that the login and the staff clock share, so that wrong PINs at
// either count toward one lock of the name.

#include <cstdint>
#include <string>
#include <string_view>

namespace db {
class Connection;
}  // namespace db

namespace pin_guard {
class Guard;
}  // namespace pin_guard

namespace auth {

// The active account that a name and PIN identify.
struct PinHolder {
    std::int64_t id = 0;
    std::string username;
    std::string full_name;
    std::string role;
};

// The name trimmed and the PIN ASCII digits (else core::AppError::InvalidCredentials, not
// counted), a locked name refused before any lookup (core::AppError::Validation with the
// lockout message), an unknown name or wrong PIN counted and refused as InvalidCredentials,
// a success clearing the name's count. Throws core::AppError::Database.
PinHolder check_credentials(db::Connection& conn, std::string_view username, std::string_view pin,
                            pin_guard::Guard& guard);

}  // namespace auth
