#pragma once
// The shift that an owner withdrawal or a drawer supplier payment books on, and the stored
// expected cash of a closed shift after such a movement reached it late.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace drawer_supplier {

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
// The same, refusing a caller without an active shift with `no_shift_text`.
MovementShift require_movement_shift(db::Connection& conn, std::optional<std::int64_t> shift_id,
                                     const auth::SessionUser& user, std::string_view no_shift_text);

// Stores the shift's freshly computed expected cash and marks its opening and closing days for
// a new owner-report push. Runs inside the caller's transaction after the movement is written;
// throws the errors of shifts::expected_drawer_cash and core::AppError::Database.
void refresh_expected_cash(db::Connection& conn, std::int64_t shift_id);

}  // namespace drawer_supplier
