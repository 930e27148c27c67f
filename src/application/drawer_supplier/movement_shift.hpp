#pragma once
// The shift that an owner withdrawal or a drawer supplier payment books on, the shifts an owner
// or manager may pick for it, and the stored expected cash of a closed shift after such a
// movement reached it late.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "core/said.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace drawer_supplier {

// One shift of the picker.
struct DrawerShiftOptionDto {
    std::int64_t id = 0;
    std::string cashier{};  // "—" without a user row or full name
    std::string opened_at{};
    std::optional<std::string> closed_at{};
    std::string status{};
    std::optional<std::int64_t> variance_cents{};  // closed shifts with both figures only

    static constexpr auto fields =
        std::tuple{core::field("id", &DrawerShiftOptionDto::id),
                   core::field("cashier", &DrawerShiftOptionDto::cashier),
                   core::field("openedAt", &DrawerShiftOptionDto::opened_at),
                   core::field("closedAt", &DrawerShiftOptionDto::closed_at),
                   core::field("status", &DrawerShiftOptionDto::status),
                   core::field("varianceCents", &DrawerShiftOptionDto::variance_cents)};
};
using core::to_json;

// Every open shift and the 30 newest closed ones, newest first. Throws
// core::AppError::AccessDenied for a cashier, Database.
std::vector<DrawerShiftOptionDto> list_drawer_shift_options(db::Connection& conn,
                                                            const auth::SessionUser& user);

struct MovementShift {
    std::int64_t id = 0;
    std::string status{};  // "OPEN" or "CLOSED"
};

// The named shift, else the caller's active one. The caller's own open shift always passes; a
// closed or another user's shift passes for an owner or manager only. Throws
// core::AppError::Validation (unknown shift, no active shift), AccessDenied (a cashier on a
// shift not theirs to book on), Database. Runs inside the caller's transaction.
MovementShift require_movement_shift(db::Connection& conn, std::optional<std::int64_t> shift_id,
                                     const auth::SessionUser& user);
// The refusal of a caller without an active shift.
using NoShiftText = core::Said<core::ErrorKind::Validation, 0>;

// The same, refusing a caller without an active shift with `no_shift_text`.
MovementShift require_movement_shift(db::Connection& conn, std::optional<std::int64_t> shift_id,
                                     const auth::SessionUser& user,
                                     const NoShiftText& no_shift_text);

// Stores the shift's freshly computed expected cash and marks its opening and closing days for
// a new owner-report push. Runs inside the caller's transaction after the movement is written;
// throws the errors of shifts::expected_drawer_cash and core::AppError::Database.
void refresh_expected_cash(db::Connection& conn, std::int64_t shift_id);

}  // namespace drawer_supplier
