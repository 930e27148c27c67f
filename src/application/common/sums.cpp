#include "application/common/sums.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"

namespace sums {

namespace {

// SQLite's own text when an integer SUM leaves the 64-bit range.
constexpr std::string_view kSqliteOverflow = "integer overflow";

// The INTEGER, or nothing for any other value (NULL included).
std::optional<std::int64_t> integer_in(const db::Statement& st, int col) {
    if (sqlite3_column_type(st.raw(), col) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(st.raw(), col);
}

}  // namespace

void refuse_row(std::string_view what, const Rows& rows, std::int64_t id) {
    throw core::AppError::ArithmeticOverflow(
        fmt::format("{}; correct {} row {} ({})", what, rows.table, id, rows.term));
}

std::string total_sql(const Rows& rows) {
    return fmt::format("SELECT COALESCE(SUM({}), 0) FROM {} WHERE {}", rows.term, rows.table,
                       rows.where);
}

std::int64_t total(const db::Statement& st, int col) {
    if (const auto v = integer_in(st, col)) return *v;
    if (st.is_null(col)) return 0;
    throw core::AppError::ArithmeticOverflow("Stored total is no 64-bit integer");
}

bool beyond_range(const core::AppError& e) noexcept {
    return e.is(core::AppError::Kind::ArithmeticOverflow) ||
           (e.is(core::AppError::Kind::Database) && e.message() == kSqliteOverflow);
}

void refuse_stored_row(db::Connection& conn, std::initializer_list<Rows> rows,
                       std::string_view what, const std::function<void(db::Statement&)>& bind) {
    for (const auto& r : rows) {
        std::vector<std::int64_t> ids;
        {
            auto st = conn.cached(
                fmt::format("SELECT id FROM {} WHERE {} ORDER BY id", r.table, r.where));
            bind(st);
            while (st.step()) ids.push_back(db::column_int64(st, 0));
        }
        // Each term alone, so that a term SQLite cannot even form (the absolute value of the
        // least integer) names its own row.
        auto term = conn.cached(fmt::format("SELECT {} FROM {} WHERE id = ?1", r.term, r.table));
        __int128 sum = 0;
        std::optional<std::int64_t> largest;
        std::uint64_t largest_magnitude = 0;
        for (const auto id : ids) {
            term.reset();
            term.bind(1, id);
            try {
                if (!term.step()) continue;
            } catch (const core::AppError& e) {
                if (!beyond_range(e)) throw;
                refuse_row(what, r, id);
            }
            if (term.is_null(0)) continue;
            const auto read = integer_in(term, 0);
            if (!read) refuse_row(what, r, id);
            const auto v = *read;
            sum += v;
            const auto magnitude =
                v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            if (!largest || magnitude > largest_magnitude) {
                largest = id;
                largest_magnitude = magnitude;
            }
        }
        if (largest && (sum > std::numeric_limits<std::int64_t>::max() ||
                        sum < std::numeric_limits<std::int64_t>::min()))
            refuse_row(what, r, *largest);
    }
}

}  // namespace sums
