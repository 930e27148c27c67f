#pragma once
// The schema migrations: a fixed, ordered list of numbered SQL batches, and the runner that
// applies the ones a database file has not yet recorded in `schema_migrations`.

#include <cstddef>
#include <cstdint>
#include <memory>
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

// What apply_pending does with a file on which nothing was pending, after its commit: check its
// foreign-key integrity (a violation is only a warning, on standard error and in the log), or
// leave that check to the caller, who makes it with a CommittedCheck.
enum class AfterCommit { check, leave_to_caller };

// Applies every entry of `list` whose version is not recorded, all in one BEGIN IMMEDIATE
// transaction with foreign-key enforcement off, and checks foreign-key integrity before the
// commit. Returns the number applied. Throws core::AppError::Database; on any failure nothing of
// the run remains. Enforcement is switched back on on every way out.
std::size_t apply_pending(db::Connection& conn, std::span<const Migration> list,
                          AfterCommit after = AfterCommit::check);

// The check apply_pending makes of a file on which nothing was pending, for a caller that runs
// it later and on any thread (start-up runs it beside its first commands): it reads through
// read-only connections of its own, opened when it is made, by the thread that owns `conn`.
// When none opens, the check is made on `conn` at once, as apply_pending makes it.
class CommittedCheck {
public:
    explicit CommittedCheck(db::Connection& conn);
    CommittedCheck(CommittedCheck&&) noexcept;
    CommittedCheck& operator=(CommittedCheck&&) = delete;
    ~CommittedCheck();

    // Once. A violation is a warning, as apply_pending gives it, and so is a check that could
    // not be made: the file is in use by then.
    void run();

private:
    std::vector<std::unique_ptr<db::Connection>> readers_;
};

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
