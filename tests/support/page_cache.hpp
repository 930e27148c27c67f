#pragma once
// How much of a connection's page cache is in use, in bytes: for tests of what a long read
// leaves behind in the process's memory.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "infrastructure/persistence/sqlite.hpp"

namespace test_support {

inline int cache_bytes(db::Connection& c) {
    int used = 0;
    int highest = 0;
    EXPECT_EQ(sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0),
              SQLITE_OK);
    return used;
}

}  // namespace test_support
