#pragma once
// What a run wrote into a file that the benchmarks share, put back when the run (or the scope
// that holds it) ends, so that each benchmark finds the file as its set-up left it in whatever
// order the runs come: the rows added to any table (above the highest rowid it had at the
// start) go, and the small tables named, which the run changes in place (stock, balances),
// come back whole, as do the id counters, the named sequences and every table without rowids. Rows
// that a run changes or deletes in other tables are the run's own to put back.
//
// Made and ended on the thread that owns the connection, while nothing else writes to the
// file: declared before the threads and the transactions of the run, it outlives them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/persistence/sqlite.hpp"

namespace bench {

class PutBack {
public:
    explicit PutBack(db::Connection& conn, std::vector<std::string> whole = {});
    PutBack(const PutBack&) = delete;
    PutBack& operator=(const PutBack&) = delete;
    ~PutBack();

private:
    void put_back();

    struct Copy {
        std::string table;
        std::string copy;  // a temporary table on the connection
    };

    db::Connection& conn_;
    std::vector<std::pair<std::string, std::int64_t>> highest_rowids_;
    std::vector<Copy> copies_;
};

}  // namespace bench
