#pragma once
// Whether a benchmark's floor writes the rows its service writes. A floor of "the same rows
// written bare" that stores shorter texts or fewer columns writes fewer pages and makes the
// service look dearer than it is; the benchmarks that time a floor check it against one call
// of the service before they time anything, and fail where the two differ.
//
// What a write did is read as shapes: for every table, the rows it added and the rows already
// there that it changed, each value as its type and stored size (a text's bytes, an integer's
// size class), never the value itself, so that ids, numbers and times may differ.
// Rows changed in a table of more than kWholeTable rows are not seen unless the write added
// them; the services timed change only small tables' rows (stock, sequences, tables).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "infrastructure/persistence/sqlite.hpp"

namespace bench {

// For a floor's rows: as long as the SHA-256 in hex that the services store for each request.
inline constexpr std::string_view kRequestHashText =
    "0000000000000000000000000000000000000000000000000000000000000000";

class WrittenShape {
public:
    // What `write` (given the file's connection `conn`, or writing through another connection
    // on the same file) added to and changed in the file.
    static WrittenShape of(db::Connection& conn, const std::function<void()>& write) {
        const auto before = snapshot(conn, nullptr);
        write();
        const auto after = snapshot(conn, &before);
        WrittenShape out;
        for (const auto& [table, now] : after) {
            const auto was = before.find(table);
            for (const auto& [key, row] : now.rows) {
                const Row* old = nullptr;
                if (was != before.end()) {
                    const auto it = was->second.rows.find(key);
                    if (it != was->second.rows.end()) old = &it->second;
                }
                // A changed row is read whole: a column written again with the value it held
                // (a time within the same second) cannot be told from one left alone.
                if (!old) {
                    out.added_[table].push_back(shape_of(row, now.columns));
                } else if (*old != row) {
                    out.changed_[table].push_back(shape_of(row, now.columns));
                }
            }
        }
        return out;
    }

    // Empty when the two wrote alike; otherwise every table's first difference, in words.
    std::string differs_from(const WrittenShape& service, std::string_view floor_name,
                             std::string_view service_name) const {
        struct Kind {
            const Rows& mine;
            const Rows& theirs;
            const char* what;
        };
        std::string out;
        const auto tell = [&](const std::string& line) { out += (out.empty() ? "" : "\n") + line; };
        for (const auto& [mine, theirs, what] :
             {Kind{added_, service.added_, "adds"}, Kind{changed_, service.changed_, "changes"}}) {
            for (const auto& table : tables_of(mine, theirs)) {
                const auto a = rows_in(mine, table);
                const auto b = rows_in(theirs, table);
                if (a.size() != b.size()) {
                    tell(fmt::format("{}: {} {} {} rows, {} {}", table, floor_name, what, a.size(),
                                     service_name, b.size()));
                    continue;
                }
                for (std::size_t i = 0; i < a.size(); ++i) {
                    if (const auto cells = unlike(a[i], b[i]); !cells.empty()) {
                        tell(fmt::format("{}: the row {} {} {}: {}", table, i, floor_name, what,
                                         cells));
                        break;
                    }
                }
            }
        }
        return out;
    }

private:
    // Tables of at most this many rows are read whole, so that a change to any row shows.
    static constexpr std::int64_t kWholeTable = 500;

    struct Value {
        int type = 0;  // SQLITE_INTEGER …
        std::string text;
        bool operator==(const Value&) const = default;
    };
    using Row = std::vector<Value>;
    struct Table {
        std::vector<std::string> columns;
        bool whole = false;          // every row read, or only the rows added since
        std::int64_t max_rowid = 0;  // the largest rowid when read
        std::map<std::string, Row> rows;
    };
    using Snapshot = std::map<std::string, Table>;

    // Each table's rows: a small one whole; of a large one, none before the write (`since`
    // null) and the rows added since after it.
    static Snapshot snapshot(db::Connection& conn, const Snapshot* since) {
        std::vector<std::string> names;
        {
            auto st = conn.prepare(
                "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                "ORDER BY name");
            while (st.step()) names.push_back(st.get_text(0));
        }
        Snapshot out;
        for (const auto& name : names) {
            const std::string table = db::quoted_identifier(name);
            // A table without rowids is keyed by its whole row; the one of this file is small.
            const bool has_rowid =
                db::query_value<std::int64_t>(conn,
                                              "SELECT count(*) FROM sqlite_schema WHERE name = ?1 "
                                              "AND sql LIKE '%WITHOUT ROWID%'",
                                              name) == 0;
            const Table* old = nullptr;
            if (since) {
                const auto it = since->find(name);
                if (it != since->end()) old = &it->second;
            }
            const bool whole = !has_rowid || (since ? !old || old->whole
                                                    : db::query_value<std::int64_t>(
                                                          conn, "SELECT count(*) FROM " + table)
                                                              .value_or(0) <= kWholeTable);
            std::string sql = (has_rowid ? "SELECT rowid, * FROM " : "SELECT 0, * FROM ") + table;
            if (!whole) sql += fmt::format(" WHERE rowid > {}", old ? old->max_rowid : INT64_MAX);
            Table t;
            t.whole = whole;
            t.max_rowid =
                has_rowid ? db::query_value<std::int64_t>(conn, "SELECT max(rowid) FROM " + table)
                                .value_or(0)
                          : 0;
            auto st = conn.prepare(sql);
            const int n = sqlite3_column_count(st.raw());
            for (int c = 1; c < n; ++c) t.columns.push_back(st.column_name(c));
            while (st.step()) {
                Row row;
                for (int c = 1; c < n; ++c) {
                    const int type = sqlite3_column_type(st.raw(), c);
                    row.push_back({type, type == SQLITE_NULL ? "" : st.get_text(c)});
                }
                // Without rowids a row is its own key: a changed one reads as one gone and one
                // added, alike for the floor and the service.
                std::string key;
                if (has_rowid) {
                    key = fmt::format("{:020}", st.get_int(0));
                } else {
                    for (const auto& v : row) key += fmt::format("|{}:{}", v.type, v.text);
                }
                t.rows.emplace(std::move(key), std::move(row));
            }
            out.emplace(name, std::move(t));
        }
        return out;
    }

    // A value's type and how much room it takes: SQLite stores an integer in 0 to 8 bytes by
    // its size, a text or blob in its bytes.
    struct Cell {
        std::string column;
        int type = SQLITE_NULL;
        std::int64_t size = 0;
    };
    using Shape = std::vector<Cell>;

    static Shape shape_of(const Row& row, const std::vector<std::string>& columns) {
        Shape out;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Value& v = row[c];
            std::int64_t size = static_cast<std::int64_t>(v.text.size());
            if (v.type == SQLITE_INTEGER) {
                const std::int64_t i = std::stoll(v.text);
                const std::uint64_t u =
                    i < 0 ? ~static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
                size = i == 0 || i == 1         ? 0
                       : u <= 0x7f              ? 1
                       : u <= 0x7fff            ? 2
                       : u <= 0x7fffff          ? 3
                       : u <= 0x7fffffffULL     ? 4
                       : u <= 0x7fffffffffffULL ? 6
                                                : 8;
            } else if (v.type == SQLITE_FLOAT || v.type == SQLITE_NULL) {
                size = 0;
            }
            out.push_back({columns[c], v.type, size});
        }
        return out;
    }

    // The cells that are not near enough alike, in words; empty when all are. Near enough: the
    // same columns and types, sizes within a few bytes, so that a time whose fraction takes 3, 6
    // or 9 digits, or an id past a size step, still reads as the same row.
    static std::string unlike(const Shape& floor, const Shape& service) {
        if (floor.size() != service.size()) {
            return fmt::format("{} columns against {}", floor.size(), service.size());
        }
        std::string out;
        for (std::size_t i = 0; i < floor.size(); ++i) {
            const Cell& a = floor[i];
            const Cell& b = service[i];
            const std::int64_t slack = a.type == SQLITE_INTEGER ? 2 : 10;
            if (a.type == b.type && a.size <= b.size + slack && b.size <= a.size + slack) continue;
            if (!out.empty()) out += "; ";
            out += fmt::format("{} {} against {}", a.column, text_of(a), text_of(b));
        }
        return out;
    }

    static std::string text_of(const Cell& c) {
        switch (c.type) {
            case SQLITE_NULL: return "null";
            case SQLITE_FLOAT: return "real";
            case SQLITE_INTEGER: return fmt::format("integer of {} bytes", c.size);
            case SQLITE_TEXT: return fmt::format("text of {} bytes", c.size);
            default: return fmt::format("blob of {} bytes", c.size);
        }
    }

    using Rows = std::map<std::string, std::vector<Shape>>;
    static std::vector<std::string> tables_of(const Rows& a, const Rows& b) {
        std::vector<std::string> out;
        for (const auto& [t, _] : a) out.push_back(t);
        for (const auto& [t, _] : b) {
            if (!a.contains(t)) out.push_back(t);
        }
        return out;
    }
    static std::vector<Shape> rows_in(const Rows& rows, const std::string& table) {
        const auto it = rows.find(table);
        return it == rows.end() ? std::vector<Shape>{} : it->second;
    }

    Rows added_;
    Rows changed_;
};

// One call of the service, then one of its floor, each read as a WrittenShape of `conn`'s file:
// true when the floor writes alike; otherwise the run stops, told every difference. Whatever
// either call needs is made before, outside what is read.
inline bool floor_writes_alike(benchmark::State& state, db::Connection& conn,
                               std::string_view service_name, const std::function<void()>& service,
                               std::string_view floor_name, const std::function<void()>& floor) {
    const auto by_service = WrittenShape::of(conn, service);
    const auto by_floor = WrittenShape::of(conn, floor);
    const auto differs = by_floor.differs_from(by_service, floor_name, service_name);
    if (differs.empty()) return true;
    state.SkipWithError(differs.c_str());
    return false;
}

}  // namespace bench
