#pragma once
// An import's read ahead with writes falling into it: the stored rows read in pieces on the
// test's connection, `between` run once the first piece is read and `after` once the last is.

#include <functional>

#include <gtest/gtest.h>

#include "infrastructure/persistence/sqlite.hpp"

namespace test_support {

// What `prepare(with_db)` gives; it must read in three pieces or more.
template <class Prepare>
auto read_ahead_with_writes(db::Connection& conn, Prepare prepare,
                            const std::function<void()>& between,
                            const std::function<void()>& after) {
    int pieces = 0;
    const db::WithDb with_db = [&](const std::function<void(db::Connection&)>& work) {
        work(conn);
        if (++pieces == 1) between();
    };
    auto prepared = prepare(with_db);
    EXPECT_GE(pieces, 3) << "the stored rows are read in pieces";
    after();
    return prepared;
}

}  // namespace test_support
