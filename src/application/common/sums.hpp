#pragma once
// Totals over stored rows in 64-bit integers, shared by the reads that total money. SQLite
// answers a SUM beyond that range with its "integer overflow" error, and a SUM with a term
// beyond it (a product that overflowed, a stored real or text) with a real number; either way
// the total is refused as an overflow that names the stored row to correct, so that a row
// written before the input bounds existed says where it is instead of breaking the read.

#include <cstdint>
#include <functional>
#include <initializer_list>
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

// Throws core::AppError::ArithmeticOverflow with `what` and the row `id` of `rows` to correct.
[[noreturn]] void refuse_row(std::string_view what, const Rows& rows, std::int64_t id);

// True for the failures of a total: SQLite's "integer overflow" and
// core::AppError::ArithmeticOverflow.
bool beyond_range(const core::AppError& e) noexcept;

// Looks through `rows` (their conditions bound by `bind`) for the stored row that keeps them
// from being totalled: the first by id whose term is no integer, else, when a table's terms add
// up to more than 64 bits hold, the first of its largest terms. Throws
// core::AppError::ArithmeticOverflow with `what` and that row; returns when every table totals
// within range.
void refuse_stored_row(db::Connection& conn, std::initializer_list<Rows> rows,
                       std::string_view what, const std::function<void(db::Statement&)>& bind);

// Runs `read`, which totals `rows` with the parameters `args`; when it fails on a total, the
// stored row to correct is named as above, else SQLite's refusal is reported as the overflow
// of `what` and any other failure passes as it is.
template <class Read, class... A>
decltype(auto) naming_rows(db::Connection& conn, std::initializer_list<Rows> rows,
                           std::string_view what, Read&& read, const A&... args) {
    try {
        return read();
    } catch (const core::AppError& e) {
        if (!beyond_range(e)) throw;
        refuse_stored_row(conn, rows, what, [&](db::Statement& st) { st.bind_all(args...); });
        if (e.is(core::AppError::Kind::ArithmeticOverflow)) throw;
        throw core::AppError::ArithmeticOverflow(std::string(what));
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
