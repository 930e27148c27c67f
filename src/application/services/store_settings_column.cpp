/*
 * Returns a settings column as a string after two checks, first of its storage class and then of
 * its bytes, and throws at the first that fails.
 */
#include "application/services/store_settings_column.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "application/services/app_error.hpp"
#include "application/services/store_settings_text.hpp"

namespace store_settings {

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_BLOB: return "Blob";
        case SQLITE_NULL: return "Null";
        default: return "Text";
    }
}

}  // namespace

std::string text_column(const db::Statement& st, int col) {
    const int type = sqlite3_column_type(st.raw(), col);
    // Without this check SQLite would hand a number over as its digits and NULL as no text at all.
    if (type != SQLITE_TEXT) {
        throw AppError::Database(fmt::format("Invalid column type {} at index: {}, name: {}",
                                             type_name(type), col, st.column_name(col)));
    }
    auto text = st.get_text(col);
    // A separate step, since a value can have the TEXT class and still hold ill-formed bytes.
    if (!is_utf8(text)) {
        throw AppError::Database(fmt::format("Invalid UTF-8 text at index: {}, name: {}", col,
                                             st.column_name(col)));
    }
    return text;
}

}  // namespace store_settings
