/*
 * Totals stored rows in SQL and, when a total fails, goes over the same rows one at a time to find
 * the one to name. beyond_range decides whether an error is such a failure; refuse_failed_read
 * then runs the searches, which read the terms through scan into a RowTotal. That object sums in
 * 128 bits and remembers its largest term, so it can name a row where SQLite could not.
 */
#include "application/common/sums.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/common/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"

namespace sums {

namespace {

// SQLite's own text when an integer SUM leaves the 64-bit range.
constexpr std::string_view kSqliteOverflow = "integer overflow";

// The INTEGER, or nothing for any other value (NULL included).
std::optional<std::int64_t> integer_in(const db::Statement& st, int col) {
    // The type is checked first because sqlite3_column_int64 would silently convert a real, a text
    // or NULL to an integer.
    if (sqlite3_column_type(st.raw(), col) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(st.raw(), col);
}

}  // namespace

void refuse_row(std::string_view what, const Rows& rows, std::int64_t id) {
    throw core::AppError::DamagedStoredRow(what, rows.table, id, rows.term);
}

// 9223372036854775000 stored plus 1000 leaves the range and blames the row, while 5 stored plus
// the largest integer blames the change. Equal magnitudes count against the row.
std::int64_t stored_plus(std::int64_t stored, std::int64_t delta, std::string_view what,
                         const Rows& rows, std::int64_t id) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(stored, delta, &out)) return out;
    // Both have one sign; the one of larger magnitude carried the sum out.
    if (stored > 0 ? stored >= delta : stored <= delta) refuse_row(what, rows, id);
    throw core::AppError::ArithmeticOverflow(core::texts::common::kOverflowOf, what);
}

std::string total_sql(const Rows& rows) {
    return fmt::format("SELECT COALESCE(SUM({}), 0) FROM {} WHERE {}", rows.term, rows.table,
                       rows.where);
}

std::int64_t total(const db::Statement& st, int col) {
    // One real term makes the whole SUM real, so 2 + 0.5 is refused here although it is small. The
    // error satisfies beyond_range, which lets naming_rows search for the row.
    if (const auto v = integer_in(st, col)) return *v;
    if (st.is_null(col)) return 0;
    throw core::AppError::ArithmeticOverflow(core::texts::common::kStoredTotalNotInteger);
}

bool beyond_range(const core::AppError& e) noexcept {
    return e.is(core::AppError::Kind::ArithmeticOverflow) ||
           e.is(core::AppError::Kind::DamagedStoredRow) ||
           (e.is(core::AppError::Kind::Database) && e.message() == kSqliteOverflow);
}

namespace {

// Every term of `rows` one by one, by row id (a table's `id` where it has one), so that a term
// SQLite cannot even form (the absolute value of the least integer) names its own row; a term that
// is no integer is refused naming its row.
RowTotal scan(db::Connection& conn, const Rows& r, std::string_view what,
              const std::function<void(db::Statement&)>& bind) {
    // The ids are gathered before a term is evaluated, so that a failing term is known by its row.
    // `bind` serves this query alone; the one below takes just the row id.
    std::vector<std::int64_t> ids;
    {
        auto st = conn.cached(
            fmt::format("SELECT rowid FROM {} WHERE {} ORDER BY rowid", r.table, r.where));
        bind(st);
        while (st.step()) ids.push_back(db::column_int64(st, 0));
    }
    auto term = conn.cached(fmt::format("SELECT {} FROM {} WHERE rowid = ?1", r.term, r.table));
    RowTotal total(what, r);
    for (const auto id : ids) {
        term.reset();
        term.bind(1, id);
        try {
            if (!term.step()) continue;
        } catch (const core::AppError& e) {
            if (!beyond_range(e)) throw;
            refuse_row(what, r, id);
        }
        // SUM passes over NULL terms, and so does this; row_value would refuse them.
        if (term.is_null(0)) continue;
        total.add(id, row_value(term, 0, what, r, id));
    }
    return total;
}

}  // namespace

std::int64_t row_value(const db::Statement& st, int col, std::string_view what, const Rows& rows,
                       std::int64_t id) {
    if (const auto v = integer_in(st, col)) return *v;
    refuse_row(what, rows, id);
}

void RowTotal::add(std::int64_t id, std::int64_t term) {
    // A term's magnitude is at most 2^63, so 128 bits leave room for about 2^64 terms.
    sum_ += term;
    const auto magnitude =
        term < 0 ? 0 - static_cast<std::uint64_t>(term) : static_cast<std::uint64_t>(term);
    // Ties keep the earlier row, and the first term counts even when it is 0: the terms 5, -9, 9
    // leave the second row with magnitude 9.
    if (!largest_ || magnitude > magnitude_) {
        largest_ = id;
        magnitude_ = magnitude;
    }
}

std::int64_t RowTotal::checked(__int128 v) const {
    if (largest_ && (v > std::numeric_limits<std::int64_t>::max() ||
                     v < std::numeric_limits<std::int64_t>::min()))
        refuse_row(what_, rows_, *largest_);
    return static_cast<std::int64_t>(v);
}

std::int64_t RowTotal::value() const { return checked(sum_); }

// A total equal to the least integer passes value() but is refused here, as its negation is one
// past the largest.
std::int64_t RowTotal::negated() const { return checked(-sum_); }

void refuse_stored_row(db::Connection& conn, std::initializer_list<Rows> rows,
                       std::string_view what, const std::function<void(db::Statement&)>& bind) {
    // value() is called for its throw. The tables go in the order given, and the first that fails
    // ends the search.
    for (const auto& r : rows) scan(conn, r, what, bind).value();
}

void refuse_largest_row(db::Connection& conn, std::initializer_list<Rows> rows,
                        std::string_view what, const std::function<void(db::Statement&)>& bind) {
    const Rows* in = nullptr;
    std::int64_t id = 0;
    std::uint64_t magnitude = 0;
    for (const auto& r : rows) {
        const auto total = scan(conn, r, what, bind);
        // The total itself is not range-checked here: with 7 in one table and -8 in another, the
        // row of -8 is named. A tie keeps the earlier table.
        if (total.largest() && (!in || total.largest_magnitude() > magnitude)) {
            in = &r;
            id = *total.largest();
            magnitude = total.largest_magnitude();
        }
    }
    if (in) refuse_row(what, *in, id);
}

void refuse_failed_read(db::Connection& conn, std::initializer_list<Rows> rows,
                        std::string_view what, const core::AppError& e, bool largest,
                        const std::function<void(db::Statement&)>& bind) {
    const bool ours = e.is(core::AppError::Kind::ArithmeticOverflow) ||
                      e.is(core::AppError::Kind::DamagedStoredRow);
    // A combination's own words say what could not be formed; the row says where to look.
    const auto words = largest && ours ? e.message() : what;
    // The searches throw when they find a row, so the steps after them are reached only if they
    // found nothing.
    refuse_stored_row(conn, rows, words, bind);
    if (largest) refuse_largest_row(conn, rows, words, bind);
    if (ours) throw e;
    throw core::AppError::ArithmeticOverflow(core::texts::common::kOverflowOf, what);
}

}  // namespace sums
