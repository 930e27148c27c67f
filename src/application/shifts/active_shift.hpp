#pragma once
// How every feature that books money finds its shift. A cashier books only on their own open
// shift; an owner or manager without one books on the shift that holds the device's drawer.
//
// These reads take the caller's connection (inside the caller's transaction where there is one)
// and no lock of their own. Database failures are core::AppError::Database.

#include <cstdint>
#include <optional>

#include "application/shifts/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace shifts {

std::optional<ShiftDto> find_open_shift_for_cashier(db::Connection& conn,
                                                    std::int64_t cashier_id);

// The oldest open shift on the device (the database belongs to one counter PC).
std::optional<DeviceShiftDto> get_device_open_shift(db::Connection& conn);

std::optional<ShiftDto> resolve_active_shift(db::Connection& conn, const auth::SessionUser& user);

}  // namespace shifts
