#pragma once
// How every feature that books money finds its shift. A cashier books only on their own open
// shift; an owner or manager without one books on the shift that holds the device's drawer.
//
// These reads take the caller's connection (inside the caller's transaction where there is one)
// and no lock of their own. Database failures are core::AppError::Database.

#include <cstdint>
#include <optional>
#include <string>

#include "application/shifts/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace shifts {

std::optional<ShiftDto> find_open_shift_for_cashier(db::Connection& conn, std::int64_t cashier_id);

// The oldest open shift on the device (the database belongs to one counter PC).
std::optional<DeviceShiftDto> get_device_open_shift(db::Connection& conn);

std::optional<ShiftDto> resolve_active_shift(db::Connection& conn, const auth::SessionUser& user);

// Whose shift it is and whether it is still open: what a drawer write checks before booking.
struct ShiftState {
    std::int64_t id = 0;
    std::int64_t cashier_id = 0;
    std::string status{};
    bool is_open() const noexcept { return status == kStatusOpen; }
};

// Nothing for an unknown id; a failed read is core::AppError::Database, never "no shift".
std::optional<ShiftState> find_shift_state(db::Connection& conn, std::int64_t shift_id);

}  // namespace shifts
