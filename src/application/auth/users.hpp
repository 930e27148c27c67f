#pragma once
// The owner's management of staff accounts: listing, creation, edits, profiles, deactivation
// and reactivation.
//
// Accounts are never deleted: deactivating takes one out of service (and ends its sessions)
// and can be undone. At least one active owner always remains: nobody deactivates his own
// account, and an owner account is neither deactivated nor demoted while active owners number
// one or fewer.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/auth/pin.hpp"
#include "application/auth/session_user.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

using core::field;
using core::kept_field;
using core::to_json;

// One account as the commands answer it, keys in this order. The PIN hash never leaves the
// table.
struct UserDto {
    std::int64_t id = 0;
    std::string username;
    std::string full_name;
    std::string role;
    bool is_active = false;
    std::string created_at;

    static constexpr auto fields = std::tuple{field("id", &UserDto::id),
                                              field("username", &UserDto::username),
                                              field("fullName", &UserDto::full_name),
                                              field("role", &UserDto::role),
                                              field("isActive", &UserDto::is_active),
                                              field("createdAt", &UserDto::created_at)};
};

struct CreateUserDto {
    std::string username;
    std::string full_name;
    std::string role;
    std::string pin;

    static constexpr auto fields =
        std::tuple{field("username", &CreateUserDto::username, bounds::kUsername),
                   field("fullName", &CreateUserDto::full_name, bounds::kFullName),
                   field("role", &CreateUserDto::role, bounds::kFixedChoice),
                   field("pin", &CreateUserDto::pin, bounds::kWholeToken)};
};

// The full name comes back as the form found it: the service holds its bound against the
// stored account, which an older file may hold beyond it.
struct UpdateUserDto {
    std::int64_t user_id = 0;
    std::string full_name;
    std::string role;

    static constexpr auto fields = std::tuple{
        field("userId", &UpdateUserDto::user_id, bounds::kLookedUpId),
        kept_field("fullName", &UpdateUserDto::full_name, bounds::kFullName, "full_name"),
        field("role", &UpdateUserDto::role, bounds::kFixedChoice)};
    static constexpr std::string_view stored_in = "users";
};

// Every account, active or not, by ascending id. Owner only.
std::vector<UserDto> list_users(db::Connection& conn, const SessionUser& caller);

// The role text is read before the owner check. Throws core::AppError::Database (unknown role,
// hashing, the database), core::AppError::AccessDenied, core::AppError::InvalidCredentials (blank
// user name or PIN), core::AppError::InvalidUsername, core::AppError::InvalidPinFormat,
// core::AppError::DuplicateUsername (compared ignoring ASCII case).
UserDto create_user_from_dto(db::Connection& conn, const CreateUserDto& input,
                             const SessionUser& caller, int pin_cost = kPinHashCost);
std::int64_t create_user(db::Connection& conn, std::string_view username,
                         std::string_view full_name, Role role, std::string_view pin,
                         const SessionUser& caller, int pin_cost = kPinHashCost);

// Full name and role; the account's sessions stay open and follow the new role from their next
// command. Throws core::AppError::AccessDenied, core::AppError::Database ("Full name cannot be
// empty", unknown role, "User ID {} not found"), core::AppError::CannotDowngradeLastOwner.
UserDto update_user(db::Connection& conn, std::int64_t user_id, const UpdateUserDto& input,
                    const SessionUser& caller);

// For an owner, or for the account holder himself. Throws core::AppError::AccessDenied,
// core::AppError::Database ("User ID {} not found").
UserDto get_user_profile(db::Connection& conn, std::int64_t user_id, const SessionUser& caller);

// Throws core::AppError::AccessDenied, core::AppError::CannotDeactivateSelf,
// core::AppError::Database
// ("User ID {} not found"), core::AppError::CannotDeactivateLastOwner.
UserDto deactivate_user(db::Connection& conn, std::int64_t user_id, const SessionUser& caller);

// Revoked sessions stay revoked: the person logs in anew. Throws core::AppError::AccessDenied,
// core::AppError::Database ("User ID {} not found").
UserDto reactivate_user(db::Connection& conn, std::int64_t user_id, const SessionUser& caller);

}  // namespace auth
