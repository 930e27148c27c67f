#pragma once
// Staff accounts over a fresh migrated file: signed-in callers made through the real session
// check, and the audit rows the account operations write.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "application/auth/auth_fixture.hpp"
#include "application/auth/session_user.hpp"
#include "core/time_text.hpp"

namespace users_test {

struct AuditRow {
    std::int64_t user_id = 0;
    std::string action;
    std::string entity;
    std::string entity_id;
    std::string details;
    bool operator==(const AuditRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const AuditRow& a) {
    return os << a.user_id << " " << a.action << " " << a.entity << " " << a.entity_id << " "
              << a.details;
}

class UsersDb : public auth_test::AuthDb {
protected:
    // An open session of the account, valid for another hour.
    std::string open_session(std::int64_t user_id) {
        return add_session(user_id, time_text::utc_rfc3339(auth::SystemClock::now() +
                                                           std::chrono::hours(1)));
    }

    // The account as a signed-in caller, its screens computed by the session check.
    auth::SessionUser caller(std::int64_t user_id) {
        return auth::validate_session(*conn, open_session(user_id));
    }

    // The display text of the session check of the token, or "valid".
    std::string session_state(const std::string& token) {
        try {
            auth::validate_session(*conn, token);
            return "valid";
        } catch (const core::AppError& e) {
            return e.fmt();
        }
    }

    std::vector<AuditRow> audits() {
        std::vector<AuditRow> out;
        auto st = conn->prepare(
            "SELECT user_id, action, entity, entity_id, details_json FROM audit_logs ORDER BY id");
        while (st.step()) {
            out.push_back({st.get_int(0), st.get_text(1), st.get_text(2), st.get_text(3),
                           st.get_text(4)});
        }
        return out;
    }
};

}  // namespace users_test
