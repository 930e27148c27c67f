/*
 * Creates and edits accounts. The public functions do the checks, and the two transaction helpers
 * write the user row and its audit entry together, so a failure while the audit details are built
 * leaves the accounts as they were. Creation from a form parses the role, hands over to
 * create_user and reads the new row back; an edit also answers with the stored row. The helpers
 * check nothing themselves, so a new caller has to make the same checks first.
 */
#include "application/auth/users.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/detail.hpp"
#include "application/auth/pin.hpp"
#include "application/auth/texts.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

// The size counts bytes and the ranges are plain ASCII, whatever the locale: "ali_1" passes, "ab"
// is too short, and "José" fails on the bytes of its last letter. No upper length is tested here.
bool follows_username_rule(std::string_view name) {
    return name.size() >= 3 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_';
           });
}

// Audit details keep the keys in the order they are set.
std::string compact(const nlohmann::ordered_json& details) {
    // The dump throws on text that isn't valid UTF-8, which a full name could hold. Both callers
    // are inside their transaction at that point, so the error leaves before the commit.
    try {
        return details.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

// Each write is one transaction with its audit row.
std::int64_t create_user_tx(db::Connection& conn, std::string_view username,
                            std::string_view full_name, Role role, std::string_view pin_hash,
                            const SessionUser& caller) {
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO users (username, full_name, role, pin_hash, is_active) "
            "VALUES (?1, ?2, ?3, ?4, 1)",
            username, full_name, role.text(), pin_hash);
    // Read before the audit call, since a further insert on this connection would replace it.
    const std::int64_t id = conn.last_insert_rowid();
    nlohmann::ordered_json details;
    details["userId"] = id;
    details["username"] = username;
    details["fullName"] = full_name;
    details["role"] = role.text();
    insert_account_audit(tx, caller.user_id, "USER_CREATED", id, compact(details));
    tx.commit();
    return id;
}

void update_user_tx(db::Connection& conn, std::int64_t user_id, std::string_view full_name,
                    Role role, const SessionUser& caller) {
    db::Transaction tx(conn);
    db::run(conn, "UPDATE users SET full_name = ?1, role = ?2 WHERE id = ?3", full_name,
            role.text(), user_id);
    // The details hold the new name and role only; the previous values aren't recorded here.
    nlohmann::ordered_json details;
    details["userId"] = user_id;
    details["fullName"] = full_name;
    details["role"] = role.text();
    insert_account_audit(tx, caller.user_id, "USER_UPDATED", user_id, compact(details));
    tx.commit();
}

}  // namespace

std::int64_t create_user(db::Connection& conn, std::string_view username,
                         std::string_view full_name, Role role, std::string_view pin,
                         const SessionUser& caller, int pin_cost) {
    // Comes before the other checks, so a caller who isn't an owner learns nothing about which
    // names are taken.
    require_owner(caller);
    const std::string_view name = helpers::trim_white_space(username);
    const std::string_view full = helpers::trim_white_space(full_name);
    if (name.empty() || helpers::trim_white_space(pin).empty()) {
        throw core::AppError::InvalidCredentials();
    }
    // The edit refuses a blank full name; an account created with one would show as a blank
    // everywhere its name is listed.
    if (full.empty()) throw core::AppError::Database(core::texts::auth::kFullNameRequired);
    if (!follows_username_rule(name))
        throw core::AppError::InvalidUsername(core::texts::auth::kUsernameRule);
    validate_pin_format(pin);
    // The table's own uniqueness is case-sensitive; this test, made under the connection's
    // lock, is what keeps "Ali" out while "ali" exists.
    if (username_exists(conn, name)) throw core::AppError::DuplicateUsername(name);

    // The hash is an argument of the call, so it is computed after all the checks have passed and
    // before the transaction opens.
    const std::int64_t id = create_user_tx(conn, name, full, role, hash_pin(pin, pin_cost), caller);

    forensic_log::log_event("INFO", "AuthService", "create_user", std::nullopt,
                            fmt::format("Created user: {} role: {}", name, role.text()));
    return id;
}

UserDto create_user_from_dto(db::Connection& conn, const CreateUserDto& input,
                             const SessionUser& caller, int pin_cost) {
    // An unknown role is refused here, ahead of the owner check inside create_user.
    const Role role = Role::parse(input.role);
    const std::int64_t id =
        create_user(conn, input.username, input.full_name, role, input.pin, caller, pin_cost);
    return get_user_profile(conn, id, caller);
}

UserDto update_user(db::Connection& conn, std::int64_t user_id, const UpdateUserDto& input,
                    const SessionUser& caller) {
    require_owner(caller);
    // Gets the input before trimming and before the account is looked up, so it also runs for an
    // id that has no row.
    kept::hold(conn, input, user_id);
    const std::string_view full_name = helpers::trim_white_space(input.full_name);
    if (full_name.empty()) throw core::AppError::Database(core::texts::auth::kFullNameRequired);
    const Role role = Role::parse(input.role);

    const auto stored =
        db::query_value<std::string>(conn, "SELECT role FROM users WHERE id = ?1", user_id);
    if (!stored) throw user_not_found(user_id);
    // The count matters only when an owner would lose the role: with two active owners the
    // demotion passes, with one it is refused. Keeping OWNER or promoting another account skips
    // the count. An inactive owner can't be demoted either while a single active one is left.
    if (*stored == "OWNER" && role != Role::Owner && count_active_owners(conn) <= 1) {
        throw core::AppError::CannotDowngradeLastOwner();
    }

    // The row written is the one the user_id argument names, not the one in input.user_id.
    update_user_tx(conn, user_id, full_name, role, caller);
    return get_user_profile(conn, user_id, caller);
}

}  // namespace auth
