/*
 * Fetches a column only after its storage class has been checked, and reports a mismatch by
 * throwing with the column's index and name. The narrower reads build on the wider ones: flag goes
 * through int32 and that through int64, while opt_text adds only the NULL case to text. A failure
 * at the bottom therefore ends the read of the whole row.
 */
#include "application/services/catalog_rows.hpp"

#include <limits>

#include <fmt/format.h>
#include <sqlite3.h>
#include <unicode/utf8.h>

#include "application/services/app_error.hpp"

namespace catalog::rows {

namespace {

const char* storage_class(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "INTEGER";
        case SQLITE_FLOAT: return "REAL";
        case SQLITE_TEXT: return "TEXT";
        case SQLITE_BLOB: return "BLOB";
        default: return "NULL";
    }
}

[[noreturn]] void refuse(const db::Statement& st, int col, std::string_view why) {
    throw AppError::Database(fmt::format("Invalid column type at index {} ({}): {}", col,
                                         st.column_name(col), why));
}

void expect(const db::Statement& st, int col, int wanted) {
    const int type = sqlite3_column_type(st.raw(), col);
    if (type != wanted) {
        refuse(st, col, fmt::format("expected {}, found {}", storage_class(wanted),
                                    storage_class(type)));
    }
}

bool valid_utf8(const std::string& s) {
    const char* p = s.data();
    const auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        // U8_NEXT moves `i` past the sequence it reads and sets `c` negative when that sequence is
        // ill-formed.
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::int64_t int64(const db::Statement& st, int col) {
    expect(st, col, SQLITE_INTEGER);
    return st.get_int(col);
}

std::int32_t int32(const db::Statement& st, int col) {
    const std::int64_t v = int64(st, col);
    // Checked before the cast, which would otherwise cut off the high bits: 4294967297 would
    // become 1 and pass as a true flag.
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        refuse(st, col, fmt::format("{} is out of the 32-bit range", v));
    }
    return static_cast<std::int32_t>(v);
}

bool flag(const db::Statement& st, int col) { return int32(st, col) == 1; }

std::string text(const db::Statement& st, int col) {
    expect(st, col, SQLITE_TEXT);
    std::string s = st.get_text(col);
    // The TEXT storage class says nothing about the bytes, as SQLite stores them without checking
    // the encoding.
    if (!valid_utf8(s)) refuse(st, col, "text is not valid UTF-8");
    return s;
}

std::optional<std::string> opt_text(const db::Statement& st, int col) {
    // Must come first, because text refuses NULL as a wrong type.
    if (st.is_null(col)) return std::nullopt;
    return text(st, col);
}

}  // namespace catalog::rows
