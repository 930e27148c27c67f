/*
 * Checks a column's storage class before fetching its value, since SQLite would otherwise convert
 * without complaint, reading the text '12' as the integer 12 or NULL as 0.
 */
#include "application/services/auth_columns.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "application/services/app_error.hpp"

namespace auth::columns {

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

void expect(const db::Statement& st, int col, int wanted) {
    // Has to be asked before the value is fetched, because SQLite leaves the reported type
    // undefined once a conversion has taken place.
    const int type = sqlite3_column_type(st.raw(), col);
    if (type != wanted) {
        throw AppError::Database(fmt::format("Invalid column type {} at index: {}, name: {}",
                                             type_name(type), col, st.column_name(col)));
    }
}

}  // namespace

std::int64_t integer(const db::Statement& st, int col) {
    expect(st, col, SQLITE_INTEGER);
    return st.get_int(col);
}

std::string text(const db::Statement& st, int col) {
    expect(st, col, SQLITE_TEXT);
    return st.get_text(col);
}

}  // namespace auth::columns
