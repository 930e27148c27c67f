#pragma once
// The staff list (every account with its profile, or the defaults of one, and whether it is
// clocked in) and the profile save.

#include <vector>

#include "application/hr/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace hr {

// Active accounts first, then by full name. Throws core::AppError::AccessDenied, Database.
std::vector<EmployeeDto> list_employees(db::Connection& conn, const auth::SessionUser& user);

// Replaces every column of the profile. Throws core::AppError::AccessDenied, Validation (pay
// type, hire date, unknown user), NegativeAmount, Database.
void upsert_profile(db::Connection& conn, const auth::SessionUser& user,
                    const UpsertEmployeeProfileDto& input);

}  // namespace hr
