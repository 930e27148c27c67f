#pragma once
// Totals over stored rows in 64-bit integers, shared by the reads that total money. SQLite
// answers a SUM beyond that range with its "integer overflow" error, and a SUM with a term
// beyond it (a product that overflowed, a stored real or text) with a real number; either way
// the total is refused as a damaged stored row (core::AppError::DamagedStoredRow) that names the
// row to correct, so that a row written before the input bounds existed says where it is
// instead of breaking the read, and the person who meets it learns that the file needs repair
// rather than meeting a fault of the program.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace sums {

// The rows one total adds up: their table, the term each row gives (SQL over that row alone)
// and which rows, as a condition over that table alone with the read's own parameters.
struct Rows {
    std::string_view table;
    std::string_view term;
    std::string_view where;
};

// "SELECT COALESCE(SUM(<term>), 0) FROM <table> WHERE <where>".
std::string total_sql(const Rows& rows);

// Column `col` of a summing read: an integer, or NULL as 0. A total SQLite could only give as
// a real number throws core::AppError::ArithmeticOverflow.
std::int64_t total(const db::Statement& st, int col);

// Throws core::AppError::DamagedStoredRow with `what` and the row `id` of `rows` to correct.
[[noreturn]] void refuse_row(std::string_view what, const Rows& rows, std::int64_t id);

// A stored value changed by `delta`: the sum, or, where it leaves 64 bits, a refusal with `what`:
// naming the row that holds the value where the stored value is the larger (it lies far past
// its bound: an older file, a restore), else as an overflow of the change.
std::int64_t stored_plus(std::int64_t stored, std::int64_t delta, std::string_view what,
                         const Rows& rows, std::int64_t id);

// Column `col` of a read whose result row is the stored row `id` of `rows`: an integer, else (a
// term that left 64 bits and came back real, a real or text stored in its place, NULL) refused
// naming the row.
std::int64_t row_value(const db::Statement& st, int col, std::string_view what, const Rows& rows,
                       std::int64_t id);

// A total formed here, one stored row at a time: exact until it is read, and refused naming
// the row of its largest term when it leaves 64 bits.
class RowTotal {
public:
    RowTotal(std::string_view what, const Rows& rows) : what_(what), rows_(rows) {}

    void add(std::int64_t id, std::int64_t term);
    std::int64_t value() const;
    std::int64_t negated() const;  // 0 minus the total

    // The row of the largest term so far and its magnitude; none before the first term.
    std::optional<std::int64_t> largest() const { return largest_; }
    std::uint64_t largest_magnitude() const { return magnitude_; }

private:
    std::int64_t checked(__int128 v) const;

    std::string what_;
    Rows rows_;
    __int128 sum_ = 0;
    std::optional<std::int64_t> largest_;
    std::uint64_t magnitude_ = 0;
};

// True for the failures of a total: SQLite's "integer overflow",
// core::AppError::ArithmeticOverflow and core::AppError::DamagedStoredRow.
bool beyond_range(const core::AppError& e) noexcept;

// Looks through `rows` (their conditions bound by `bind`) for the stored row that keeps them
// from being totalled: the first by id whose term is no integer, else, when a table's terms add
// up to more than 64 bits hold, the first of its largest terms. Throws
// core::AppError::DamagedStoredRow with `what` and that row; returns when every table totals
// within range.
void refuse_stored_row(db::Connection& conn, std::initializer_list<Rows> rows,
                       std::string_view what, const std::function<void(db::Statement&)>& bind);

// Looks through `rows` as refuse_stored_row does, then names the row of the largest term among
// them all: for totals that each fit but add up past 64 bits. Throws
// core::AppError::DamagedStoredRow; returns only when `rows` hold no term at all.
void refuse_largest_row(db::Connection& conn, std::initializer_list<Rows> rows,
                        std::string_view what, const std::function<void(db::Statement&)>& bind);

// The refusal of a read over `rows` (their conditions bound by `bind`) that failed with `e`, a
// failure of a total: the stored row to correct as refuse_stored_row finds it, else with
// `largest` the row of the largest term among them all (refuse_largest_row) after the words of
// `e`, else `e` itself when it is an overflow, else SQLite's refusal as the overflow of `what`.
[[noreturn]] void refuse_failed_read(db::Connection& conn, std::initializer_list<Rows> rows,
                                     std::string_view what, const core::AppError& e, bool largest,
                                     const std::function<void(db::Statement&)>& bind);

// Runs `read`, which totals `rows` with the parameters `args`; when it fails on a total, the
// stored row to correct is named as above, and any other failure passes as it is.
template <class Read, class... A>
decltype(auto) naming_rows(db::Connection& conn, std::initializer_list<Rows> rows,
                           std::string_view what, Read&& read, const A&... args) {
    try {
        return read();
    } catch (const core::AppError& e) {
        if (!beyond_range(e)) throw;
        refuse_failed_read(conn, rows, what, e, false,
                           [&](db::Statement& st) { st.bind_all(args...); });
    }
}

// Runs `read`, which adds up or subtracts totals of `rows` (bound alike with `args`) already
// read, each of which fits: when their combination leaves 64 bits, the row of the largest term
// among them all is named after the words of the combination's refusal (a table whose own
// terms leave 64 bits, as when `rows` joins kinds that were totalled apart, names its row).
template <class Read, class... A>
decltype(auto) naming_largest(db::Connection& conn, std::initializer_list<Rows> rows,
                              std::string_view what, Read&& read, const A&... args) {
    try {
        return read();
    } catch (const core::AppError& e) {
        if (!beyond_range(e)) throw;
        refuse_failed_read(conn, rows, what, e, true,
                           [&](db::Statement& st) { st.bind_all(args...); });
    }
}

// Runs `build`, which reads one record of a list that goes on without it (a day, a shift, a
// snapshot); when its stored rows cannot be totalled, `skip` hears the record and the refusal
// and false is returned. Without `skip` the refusal stands.
using Skip = std::function<void(std::string_view record, const core::AppError& refusal)>;

template <class Build>
bool or_skip(const Skip& skip, std::string_view record, Build&& build) {
    if (!skip) {
        build();
        return true;
    }
    try {
        build();
        return true;
    } catch (const core::AppError& e) {
        if (!beyond_range(e)) throw;
        skip(record, e);
        return false;
    }
}

// A term formed here from the stored row `id` of `rows` (a difference of its columns, a price
// times a quantity): its overflow is refused naming the row.
template <class Term>
std::int64_t of_row(std::string_view what, const Rows& rows, std::int64_t id, Term&& term) {
    try {
        return term();
    } catch (const core::AppError& e) {
        if (!beyond_range(e)) throw;
        refuse_row(what, rows, id);
    }
}

// The one total of `rows` bound with `args`.
template <class... A>
std::int64_t stored_total(db::Connection& conn, const Rows& rows, std::string_view what,
                          const A&... args) {
    return naming_rows(
        conn, {rows}, what,
        [&] {
            auto st = conn.cached(total_sql(rows));
            st.bind_all(args...);
            return st.step() ? total(st, 0) : std::int64_t{0};
        },
        args...);
}

}  // namespace sums
