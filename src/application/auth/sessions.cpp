#include "application/auth/sessions.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "application/auth/screens.hpp"
#include "application/auth/token.hpp"
#include "application/common/helpers.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {

namespace {

// One row of the session query.
struct SessionRow {
    std::int64_t user_id = 0;
    std::string username;
    std::string full_name;
    std::string role;
    std::string expires_at;
    std::int64_t is_revoked = 0;
    std::int64_t is_active = 0;
};

// Throws core::AppError::Database when a column has another type than the one listed.
SessionRow map_session_row(const db::Statement& st) {
    return SessionRow{.user_id = db::column_int64(st, 0),
                      .username = db::column_text(st, 1),
                      .full_name = db::column_text(st, 2),
                      .role = db::column_text(st, 3),
                      .expires_at = db::column_text(st, 4),
                      .is_revoked = db::column_int64(st, 5),
                      .is_active = db::column_int64(st, 6)};
}

// Reads fixed-width fields of a time text from left to right.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool digits(std::size_t n, int& out) {
        if (s_.size() - pos_ < n) return false;
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s_[pos_ + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        pos_ += n;
        out = v;
        return true;
    }
    bool take(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool take_any(std::string_view set, char& got) {
        if (pos_ < s_.size() && set.find(s_[pos_]) != std::string_view::npos) {
            got = s_[pos_++];
            return true;
        }
        return false;
    }
    // One or more digits after a decimal point, as nanoseconds; digits past the ninth are read
    // and dropped.
    bool fraction(std::int64_t& nanos) {
        std::size_t n = 0;
        std::int64_t v = 0;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            if (n < 9) v = v * 10 + (s_[pos_] - '0');
            ++n;
            ++pos_;
        }
        if (n == 0) return false;
        for (std::size_t i = n; i < 9; ++i) v *= 10;
        nanos = v;
        return true;
    }
    bool at_end() const { return pos_ == s_.size(); }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t nanos = 0;
    int offset_minutes = 0;  // east of UTC
};

bool read_date_time(Cursor& c, std::string_view separators, Fields& f) {
    char sep = 0;
    return c.digits(4, f.year) && c.take('-') && c.digits(2, f.month) && c.take('-') &&
           c.digits(2, f.day) && c.take_any(separators, sep) && c.digits(2, f.hour) &&
           c.take(':') && c.digits(2, f.minute) && c.take(':') && c.digits(2, f.second);
}

bool read_rfc3339(std::string_view text, Fields& f) {
    Cursor c(text);
    if (!read_date_time(c, "Tt ", f)) return false;
    if (c.take('.') && !c.fraction(f.nanos)) return false;
    char sign = 0;
    if (c.take_any("Zz", sign)) {
        f.offset_minutes = 0;
    } else if (c.take_any("+-", sign)) {
        int oh = 0, om = 0;
        if (!(c.digits(2, oh) && c.take(':') && c.digits(2, om)) || oh > 23 || om > 59) {
            return false;
        }
        f.offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
        return false;
    }
    return c.at_end();
}

bool read_sql_time(std::string_view text, Fields& f) {
    Cursor c(text);
    return read_date_time(c, " ", f) && c.at_end();
}

std::optional<SystemClock::time_point> to_time_point(const Fields& f) {
    using namespace std::chrono;
    const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)},
                             day{static_cast<unsigned>(f.day)}};
    if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;

    const sys_seconds whole = sys_days{ymd} + hours{f.hour} + minutes{f.minute} +
                              seconds{f.second} - minutes{f.offset_minutes};
    // The clock counts nanoseconds in 64 bits (about 1678 to 2262): texts outside that span
    // are pinned to its ends, which keeps every comparison with the present right.
    using Tp = SystemClock::time_point;
    constexpr auto max_s = duration_cast<seconds>(Tp::duration::max()).count() - 1;
    constexpr auto min_s = duration_cast<seconds>(Tp::duration::min()).count() + 1;
    const auto s = whole.time_since_epoch().count();
    if (s >= max_s) return Tp::max();
    if (s <= min_s) return Tp::min();
    return Tp{duration_cast<Tp::duration>(whole.time_since_epoch()) +
              duration_cast<Tp::duration>(nanoseconds{f.nanos})};
}

}  // namespace

std::optional<SystemClock::time_point> parse_session_expiry(std::string_view text) {
    Fields f;
    if (read_rfc3339(text, f)) {
        if (auto t = to_time_point(f)) return t;
    }
    f = Fields{};
    if (read_sql_time(text, f)) return to_time_point(f);
    return std::nullopt;
}

SessionUser validate_session(db::Connection& conn, std::string_view token) {
    return validate_session(conn, token, SystemClock::now());
}

SessionUser validate_session(db::Connection& conn, std::string_view token,
                             SystemClock::time_point now) {
    if (helpers::trim_white_space(token).empty()) throw core::AppError::SessionExpired();

    SessionRow row;
    {
        auto st = conn.cached(
            "SELECT u.id, u.username, u.full_name, u.role, s.expires_at, s.is_revoked, "
            "u.is_active "
            "FROM user_sessions s "
            "JOIN users u ON u.id = s.user_id "
            "WHERE s.token = ?1");
        st.bind(1, token_digest(token));
        if (!st.step()) throw core::AppError::SessionExpired();
        row = map_session_row(st);
    }

    if (row.is_active == 0) throw core::AppError::UserDeactivated();
    if (row.is_revoked == 1) throw core::AppError::SessionRevoked();

    const auto expires = parse_session_expiry(row.expires_at);
    if (!expires || now > *expires) throw core::AppError::SessionExpired();

    const Role role = Role::parse(row.role);
    ScreenSet screens = permissions::load_role_screens(conn, role);
    SessionUser user = permissions::build_session_user(
        row.user_id, std::move(row.username), std::move(row.full_name), role, std::string(token));
    return permissions::apply_role_screens(std::move(user), std::move(screens));
}

}  // namespace auth
