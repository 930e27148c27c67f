/*
 * Tells whether at least one active owner account exists; a deactivated owner does not count.
 */
#include "application/auth/sessions.hpp"

#include <cstdint>

#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

bool admin_exists(db::Connection& conn) {
    const auto count = db::query_value<std::int64_t>(
        conn, "SELECT COUNT(1) FROM users WHERE role = 'OWNER' AND is_active = 1");
    return count.value_or(0) > 0;
}

}  // namespace auth
