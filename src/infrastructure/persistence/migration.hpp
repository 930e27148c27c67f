#pragma once
// The schema migrations: a fixed, ordered list of numbered SQL batches, and the runner that
// applies the ones a database file has not yet recorded in `schema_migrations`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "infrastructure/persistence/sqlite.hpp"

namespace migration {

struct Migration {
    std::int64_t version;   // 1, 2, … without a gap
    std::string_view name;  // "001_initial_schema": recorded in schema_migrations
    std::string_view sql;   // one or more statements, executed as one batch
};

// One widening of a CHECK value list by an edit of a table's stored definition.
struct CheckRewrite {
    std::string_view table;
    std::string_view old_text;  // must occur exactly once in the definition
    std::string_view new_text;
};

// The built-in migrations in ascending version order.
std::span<const Migration> migration_list();

// Applies every entry of `list` whose version is not recorded, all in one BEGIN IMMEDIATE
// transaction with foreign-key enforcement off, and checks foreign-key integrity before the
// commit. Returns the number applied. Throws core::AppError::Database; on any failure nothing of
// the run remains. Enforcement is switched back on on every way out.
std::size_t apply_pending(db::Connection& conn, std::span<const Migration> list);

// Inside the caller's transaction: replaces `old_text` by `new_text` in the stored definition
// of each table that does not yet contain `marker`. Throws "v{}: unexpected CHECK in table {}"
// (SQLITE_ERROR) when the old text is not there exactly once; the caller rolls back.
void rewrite_table_check(db::Connection& conn, std::int64_t version, std::string_view marker,
                         std::span<const CheckRewrite> rewrites);

// The recorded versions in ascending order; empty when schema_migrations does not exist.
std::vector<std::int64_t> applied_versions(db::Connection& conn);

}  // namespace migration

// Brings the file to the current schema: migration::apply_pending over the whole list.
std::size_t apply_migrations(db::Connection& conn);
