#pragma once
// The caller that a valid session token yields; built by the session check and handed to the
// services that act on someone's behalf. Services take it by reference and never change it.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "application/auth/texts.hpp"
#include "core/app_error.hpp"

namespace auth {

// The refusal of an owner-only operation to any other role.
inline constexpr const auto& kOwnerRequired = core::texts::auth::kOwnerRequired;
// The refusal of a manager-or-owner operation to a cashier.
inline constexpr const auto& kManagerRequired = core::texts::auth::kManagerRequired;

// The three staff roles, in their declared order. The database keeps them as their text form.
class Role {
public:
    enum Value : std::uint8_t { Owner, Manager, Cashier };

    // Implicit, so that Role::Owner reads as a Role.
    constexpr Role(Value v) noexcept : value_(v) {}

    // Exact, case-sensitive match with a text form; anything else is a database fault, because
    // the schema admits only the three texts.
    static Role parse(std::string_view text) {
        if (text == "OWNER") return Owner;
        if (text == "MANAGER") return Manager;
        if (text == "CASHIER") return Cashier;
        throw core::AppError::Database(core::texts::auth::kUnknownRole, text);
    }

    constexpr std::string_view text() const noexcept {
        switch (value_) {
            case Owner: return "OWNER";
            case Manager: return "MANAGER";
            case Cashier: return "CASHIER";
        }
        return "CASHIER";
    }

    constexpr Value value() const noexcept { return value_; }
    constexpr bool operator==(const Role&) const noexcept = default;
    // Against the stored text form ("OWNER" …), exact.
    constexpr bool operator==(std::string_view text_form) const noexcept {
        return text() == text_form;
    }

private:
    Value value_;
};

// Screen keys ordered byte-wise, so every listing of a caller's screens comes in that order.
using ScreenSet = std::set<std::string, std::less<>>;

struct SessionUser {
    std::int64_t user_id = 0;
    std::string username;  // as stored
    std::string full_name;
    Role role = Role::Cashier;
    // The token exactly as the caller presented it; kept in memory for the command only and
    // never written anywhere (the database holds its digest).
    std::string token;
    ScreenSet screens;  // the effective screens of the role
};

// Refuses an owner-only operation to any other role: core::AppError::AccessDenied with
// kOwnerRequired.
inline void require_owner(const SessionUser& caller) {
    if (caller.role != Role::Owner) throw core::AppError::AccessDenied(kOwnerRequired);
}

}  // namespace auth
