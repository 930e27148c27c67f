/*
 * Reads columns of a statement's current row, checking the storage class before asking for the
 * value, because SQLite's own getters convert silently between classes. The reads build on each
 * other: a flag goes through the 32-bit read and that through the 64-bit one, while owned text is
 * a copy of the checked view. The optional reads test for NULL first and then hand over to the
 * strict ones.
 */
#include "infrastructure/persistence/columns.hpp"

#include <limits>
#include <string_view>

#include <sqlite3.h>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "infrastructure/persistence/texts.hpp"

namespace db {

namespace {

std::string_view type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

void expect(const Statement& st, int col, int wanted) {
    // The class has to be asked for before the value: once a getter has converted a column, SQLite
    // no longer defines what its type call returns.
    const int type = sqlite3_column_type(st.raw(), col);
    if (type != wanted) {
        throw core::AppError::Database(core::texts::persistence::kColumnType, type_name(type), col,
                                       st.column_name(col));
    }
}

}  // namespace

std::int64_t column_int64(const Statement& st, int col) {
    expect(st, col, SQLITE_INTEGER);
    return st.get_int(col);
}

std::int32_t column_int32(const Statement& st, int col) {
    const std::int64_t v = column_int64(st, col);
    // Compared while still 64 bits wide: 2147483648 throws here, where the bare cast would give
    // -2147483648.
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        throw core::AppError::Database(core::texts::persistence::kOutOf32Bits, v, col,
                                       st.column_name(col));
    }
    return static_cast<std::int32_t>(v);
}

// 0, 2 and -1 all read as false, but NULL, text or 4294967297 throws.
bool column_flag(const Statement& st, int col) { return column_int32(st, col) == 1; }

std::string_view column_text_view(const Statement& st, int col) {
    expect(st, col, SQLITE_TEXT);
    // The text first, then its length: the length of the form just asked for.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
    const std::string_view v =
        p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), col)))
          : std::string_view();
    if (!text::is_utf8(v)) {
        throw core::AppError::Database(core::texts::persistence::kColumnNotUtf8, col,
                                       st.column_name(col));
    }
    return v;
}

std::string column_text(const Statement& st, int col) {
    return std::string(column_text_view(st, col));
}

std::optional<std::int64_t> column_opt_int64(const Statement& st, int col) {
    // Only NULL becomes nothing; a value of another wrong class still throws in the strict read.
    if (st.is_null(col)) return std::nullopt;
    return column_int64(st, col);
}

std::optional<std::string> column_opt_text(const Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return column_text(st, col);
}

std::optional<std::string> column_text_if_readable(const Statement& st, int col) {
    // Tests the class itself instead of calling expect, which would throw on a mismatch.
    if (sqlite3_column_type(st.raw(), col) != SQLITE_TEXT) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), col));
    const std::string_view v =
        p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), col)))
          : std::string_view();
    if (!text::is_utf8(v)) return std::nullopt;
    return std::string(v);
}

std::string column_text_bytes(const Statement& st, int col) {
    expect(st, col, SQLITE_TEXT);
    return st.get_text(col);
}

}  // namespace db
