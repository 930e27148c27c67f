#pragma once
// Reading a whole table ahead of a write transaction, so that the write holds the process's
// lock only for what must be atomic: the rows in pieces by id, each piece under its own short
// hold of the lock that gives way to whoever waits, then, inside the write, the rows written
// since the first piece read again by id. And the rows kept by a key, each key's in id order,
// so that a row read again moves to its new key.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "infrastructure/persistence/sqlite.hpp"

namespace read_ahead {

// Rows a piece: a piece's hold of the lock stays well under a millisecond.
inline constexpr int kPieceRows = 500;

// The rows of `table` that `filter` keeps (an SQL condition), as `read` makes them from a
// statement whose columns are `columns`, the first being the rowid `id`.
struct Query {
    std::string_view table;
    std::string_view columns;
    std::string_view filter = "1";
};

// What the connection wrote to a table from before the first piece on.
using Since = std::shared_ptr<const db::WrittenRows>;

template <class Row>
struct Rows {
    std::vector<Row> rows;  // in id order, each as its piece read it
    Since written;
};

// Throws core::AppError::Database.
template <class Read, class Row = std::invoke_result_t<Read&, const db::Statement&>>
Rows<Row> read_in_pieces(const db::WithDb& with_db, const Query& query, Read read) {
    const auto sql = fmt::format("SELECT {} FROM {} WHERE id > ?1 AND ({}) ORDER BY id LIMIT {}",
                                 query.columns, query.table, query.filter, kPieceRows);
    Rows<Row> out;
    std::int64_t after = 0;
    for (bool more = true; more;) {
        with_db([&](db::Connection& conn) {
            if (!out.written)
                out.written = std::make_shared<db::WrittenRows>(conn, std::string(query.table));
            auto st = conn.cached(sql);
            st.bind(1, after);
            int n = 0;
            for (; st.step(); ++n) {
                after = st.get_int(0);
                out.rows.push_back(read(st));
            }
            more = n == kPieceRows;
        });
    }
    return out;
}

// Inside the write transaction: brings what was read ahead up to date, each row written since
// the first piece read again and handed to `put`, or its id to `remove` where it is gone or the
// filter no longer keeps it. False when the connection cannot say which rows were written: the
// caller reads the table whole then. Nothing to do where nothing was read ahead. Throws
// core::AppError::Database.
template <class Read, class Put, class Remove>
bool catch_up(db::Connection& conn, const Query& query, Since& written, Read read, Put put,
              Remove remove) {
    if (!written) return true;
    const auto ids = std::exchange(written, nullptr)->since(conn);
    if (!ids) return false;
    const auto sql = fmt::format("SELECT {} FROM {} WHERE id = ?1 AND ({})", query.columns,
                                 query.table, query.filter);
    for (const auto id : *ids) {
        auto st = conn.cached(sql);
        st.bind(1, id);
        if (st.step()) {
            put(read(st));
        } else {
            remove(id);
        }
    }
    return true;
}

// Rows by a key, each key's in ascending id; `Row` has an `id`.
template <class Row>
class ByKey {
public:
    // The row of its id, in place of the one it had; rows are cheapest put in id order.
    void put(std::string key, Row row) {
        remove(row.id);
        auto& list = by_key_[key];
        const auto at = std::upper_bound(list.begin(), list.end(), row.id,
                                         [](std::int64_t id, const Row& r) { return id < r.id; });
        key_of_.insert_or_assign(row.id, std::move(key));
        list.insert(at, std::move(row));
    }

    void remove(std::int64_t id) {
        const auto key = key_of_.find(id);
        if (key == key_of_.end()) return;
        const auto list = by_key_.find(key->second);
        std::erase_if(list->second, [id](const Row& r) { return r.id == id; });
        if (list->second.empty()) by_key_.erase(list);
        key_of_.erase(key);
    }

    // The key's rows in id order; empty when none has it.
    const std::vector<Row>& with_key(const std::string& key) const {
        static const std::vector<Row> none;
        const auto it = by_key_.find(key);
        return it == by_key_.end() ? none : it->second;
    }

    const Row* find(std::int64_t id) const {
        const auto key = key_of_.find(id);
        if (key == key_of_.end()) return nullptr;
        for (const auto& r : with_key(key->second))
            if (r.id == id) return &r;
        return nullptr;
    }

    Row* find(std::int64_t id) {
        return const_cast<Row*>(static_cast<const ByKey&>(*this).find(id));
    }

private:
    std::unordered_map<std::string, std::vector<Row>> by_key_;
    std::unordered_map<std::int64_t, std::string> key_of_;
};

}  // namespace read_ahead
