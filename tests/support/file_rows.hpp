#pragma once
// Every row of every table of a file as one text, equal before and after a call that wrote
// nothing; and a text made of one unit repeated, for a value at or past a length.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace test_support {

inline std::string every_row(db::Connection& conn) {
    std::vector<std::string> tables;
    {
        auto names =
            conn.cached("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (names.step()) tables.push_back(db::column_text(names, 0));
    }
    std::string out;
    for (const auto& table : tables) {
        auto st = conn.cached("SELECT * FROM \"" + table + "\"");
        const int columns = sqlite3_column_count(st.raw());
        out += table + ":";
        while (st.step()) {
            for (int i = 0; i < columns; ++i) {
                const auto* v = sqlite3_column_text(st.raw(), i);
                out += v ? reinterpret_cast<const char*>(v) : "<null>";
                out += '|';
            }
            out += '\n';
        }
    }
    return out;
}

inline std::string repeated(std::string_view unit, std::int64_t times) {
    std::string out;
    for (std::int64_t i = 0; i < times; ++i) out += unit;
    return out;
}

}  // namespace test_support
