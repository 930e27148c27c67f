#include "infrastructure/persistence/migration.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "infrastructure/persistence/embedded_migrations.hpp"
#include "infrastructure/persistence/texts.hpp"

namespace migration {

namespace {

constexpr std::string_view create_schema_migrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    "version INTEGER PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "applied_at TEXT NOT NULL DEFAULT (datetime('now')))";

// Widening a CHECK list by copying the table would rewrite every row of the largest tables;
// editing the stored definition leaves the rows where they are.
struct VersionRewrite {
    std::int64_t version;
    std::string_view marker;
    std::span<const CheckRewrite> rewrites;
};

constexpr std::array balance_rewrites{
    CheckRewrite{"orders", "'WALLET', 'ONLINE_PAID'", "'WALLET', 'ONLINE_PAID', 'BALANCE'"},
    CheckRewrite{"payments", "'WALLET', 'ONLINE_PAID'", "'WALLET', 'ONLINE_PAID', 'BALANCE'"},
    CheckRewrite{"returns", "'WALLET', 'BANK_TRANSFER')", "'WALLET', 'BANK_TRANSFER', 'BALANCE')"},
};

constexpr std::array restaurant_category_rewrites{
    CheckRewrite{"raw_materials", "'FOOD', 'FINISHED_GOODS')",
                 "'FOOD', 'FINISHED_GOODS', 'MEAT', 'POULTRY', 'SEAFOOD', 'PRODUCE', 'GROCERY', "
                 "'BAKERY', 'BEVERAGES', 'SAUCES')"},
};

constexpr std::array version_rewrites{
    VersionRewrite{38, "'BALANCE'", balance_rewrites},
    VersionRewrite{39, "'MEAT'", restaurant_category_rewrites},
};

const VersionRewrite* rewrite_of(std::int64_t version) {
    for (const auto& r : version_rewrites) {
        if (r.version == version) return &r;
    }
    return nullptr;
}

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string_view::npos;
         pos = text.find(needle, pos + needle.size())) {
        ++n;
    }
    return n;
}

// PRAGMA foreign_keys only takes effect outside a transaction: this guard outlives the run's
// transaction, so enforcement comes back on after the commit or the rollback.
class ForeignKeysBackOn {
public:
    explicit ForeignKeysBackOn(db::Connection& conn) : conn_(conn) {}
    ForeignKeysBackOn(const ForeignKeysBackOn&) = delete;
    ForeignKeysBackOn& operator=(const ForeignKeysBackOn&) = delete;
    ~ForeignKeysBackOn() {
        if (done_) return;
        try {
            conn_.exec("PRAGMA foreign_keys = ON;");
        } catch (const core::AppError&) {
            // Reporting this would hide the error that is already on its way out.
        }
    }
    void switch_on() {
        done_ = true;
        conn_.exec("PRAGMA foreign_keys = ON;");
    }

private:
    db::Connection& conn_;
    bool done_ = false;
};

struct ForeignKeyViolations {
    std::size_t count = 0;
    std::string first_table;
};

ForeignKeyViolations foreign_key_violations(db::Connection& conn) {
    ForeignKeyViolations v;
    auto st = conn.prepare("PRAGMA foreign_key_check");
    while (st.step()) {
        if (v.count++ == 0) v.first_table = st.get_text(0);
    }
    return v;
}

// A table the committed file's check goes through, with what its check found.
struct CheckedTable {
    std::string name;
    std::int64_t last_rowid = 0;  // about its number of rows, found by one step of its key
    std::size_t violations = 0;
};

// Every table with a foreign key, in the order the whole file's check reports them.
std::vector<CheckedTable> tables_with_foreign_keys(db::Connection& conn) {
    std::vector<CheckedTable> tables;
    auto st = conn.prepare(
        "SELECT t.name, t.wr FROM pragma_table_list t WHERE t.schema = 'main' AND "
        "t.type = 'table' AND EXISTS (SELECT 1 FROM pragma_foreign_key_list(t.name))");
    while (st.step()) {
        CheckedTable table{.name = st.get_text(0)};
        if (st.get_int(1) == 0) {
            table.last_rowid =
                db::query_value<std::int64_t>(
                    conn, "SELECT max(rowid) FROM " + db::quoted_identifier(table.name))
                    .value_or(0);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

// Takes the next table from `order` until none is left, and checks it on `reader`, with a small
// cache, which suits a check's one pass over a table.
void check_tables(db::Connection& reader, std::vector<CheckedTable>& tables,
                  const std::vector<std::size_t>& order, std::atomic<std::size_t>& next) {
    const connection::OnePassCache one_pass(reader);
    auto st = reader.prepare("SELECT count(*) FROM pragma_foreign_key_check(?1)");
    for (std::size_t i = next++; i < order.size(); i = next++) {
        auto& table = tables[order[i]];
        st.reset();
        st.bind(1, table.name);
        if (st.step()) table.violations = static_cast<std::size_t>(st.get_int(0));
    }
}

// How many read-only connections share out the committed file's check.
constexpr std::size_t kCheckers = 3;

// Nothing when the file of `conn` has no second connection.
std::vector<std::unique_ptr<db::Connection>> open_checkers(db::Connection& conn) {
    std::vector<std::unique_ptr<db::Connection>> readers;
    while (readers.size() < kCheckers) {
        auto reader = connection::open_reader(conn);
        if (!reader) break;
        readers.push_back(std::move(reader));
    }
    return readers;
}

// The committed file's check, table by table: on `first` on this thread and on each of
// `others` on a thread of its own, the largest tables first. On a year's file one ledger holds
// most of the rows, and the other tables are checked beside it.
ForeignKeyViolations checked_by(db::Connection& first,
                                std::span<const std::unique_ptr<db::Connection>> others) {
    auto tables = tables_with_foreign_keys(first);
    std::vector<std::size_t> order(tables.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return tables[a].last_rowid > tables[b].last_rowid;
    });

    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(others.size() + 1);
    {
        std::vector<std::jthread> checkers;
        for (std::size_t i = 0; i < others.size(); ++i) {
            checkers.emplace_back([&, i] {
                try {
                    check_tables(*others[i], tables, order, next);
                } catch (...) {
                    failures[i + 1] = std::current_exception();
                }
            });
        }
        try {
            check_tables(first, tables, order, next);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }

    ForeignKeyViolations v;
    for (const auto& table : tables) {
        if (table.violations > 0 && v.count == 0) v.first_table = table.name;
        v.count += table.violations;
    }
    return v;
}

// On the readers, or on `conn` when there are none.
ForeignKeyViolations committed_violations(
    db::Connection& conn, std::span<const std::unique_ptr<db::Connection>> readers) {
    if (readers.empty()) return checked_by(conn, {});
    return checked_by(*readers.front(), readers.subspan(1));
}

// Nothing was applied, so refusing to start would only lock the store out of its data.
void warn_and_go_on(const std::string& text) {
    fmt::print(stderr, "Warning: {}\n", text);
    forensic_log::log_event("WARN", "MigrationEngine", "apply_migrations", std::nullopt, text);
}

void warn_of(const ForeignKeyViolations& violations) {
    if (violations.count == 0) return;
    warn_and_go_on(
        fmt::format("Foreign key integrity check found {} violation(s), the first in table {}; "
                    "no migration was pending, start-up continues",
                    violations.count, violations.first_table));
}

bool is_recorded(db::Connection& conn, std::int64_t version) {
    return db::query_value<std::int64_t>(
               conn, "SELECT EXISTS(SELECT 1 FROM schema_migrations WHERE version = ?1)", version)
               .value_or(0) != 0;
}

}  // namespace

std::span<const Migration> migration_list() { return {embedded::entries, embedded::entry_count}; }

std::size_t apply_pending(db::Connection& conn, std::span<const Migration> list,
                          AfterCommit after) {
    ForeignKeysBackOn enforcement(conn);
    // Table rebuilds drop tables that other tables still reference.
    conn.exec("PRAGMA foreign_keys = OFF;");

    std::size_t applied = 0;
    {
        db::Transaction tx(conn);
        conn.exec(create_schema_migrations);
        for (const auto& m : list) {
            if (is_recorded(conn, m.version)) continue;
            forensic_log::log_event("INFO", "MigrationEngine", "apply_migration", std::nullopt,
                                    fmt::format("Applying migration v{}: {}", m.version, m.name));
            conn.exec(m.sql);
            if (const auto* r = rewrite_of(m.version)) {
                rewrite_table_check(conn, m.version, r->marker, r->rewrites);
            }
            db::run(conn, "INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)",
                    m.version, m.name);
            ++applied;
        }

        // Checked before the commit when this run changed the file: a dangling reference left
        // by it must not be kept, or every later start would find nothing to apply and fail
        // again for good.
        if (applied > 0) {
            if (foreign_key_violations(conn).count > 0) {
                forensic_log::log_event("ERROR", "MigrationEngine", "apply_migrations",
                                        std::nullopt,
                                        "Foreign key integrity check failed after migrations");
                throw core::AppError::from_sqlite(
                    SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY,
                    std::string(core::texts::persistence::kForeignKeysAfterMigrations.text()));
            }
        }
        tx.commit();
    }
    enforcement.switch_on();
    if (applied == 0 && after == AfterCommit::check) {
        warn_of(committed_violations(conn, open_checkers(conn)));
    }
    return applied;
}

CommittedCheck::CommittedCheck(db::Connection& conn) : readers_(open_checkers(conn)) {
    if (readers_.empty()) warn_of(committed_violations(conn, {}));
}

CommittedCheck::CommittedCheck(CommittedCheck&&) noexcept = default;
CommittedCheck::~CommittedCheck() = default;

void CommittedCheck::run() {
    if (readers_.empty()) return;
    const auto readers = std::move(readers_);
    try {
        warn_of(checked_by(*readers.front(), std::span(readers).subspan(1)));
    } catch (const core::AppError& e) {
        warn_and_go_on(fmt::format(
            "Foreign key integrity check could not run: {}; start-up continues", e.message()));
    }
}

void rewrite_table_check(db::Connection& conn, std::int64_t version, std::string_view marker,
                         std::span<const CheckRewrite> rewrites) {
    struct Kept {
        std::string_view table;
        std::string sql;
    };
    std::vector<Kept> kept;
    for (const auto& r : rewrites) {
        auto sql = db::query_value<std::string>(
            conn, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", r.table);
        if (!sql) throw core::AppError::Database(core::texts::persistence::kNoRows);
        if (sql->find(marker) != std::string::npos) continue;
        if (count_occurrences(*sql, r.old_text) != 1) {
            throw core::AppError::from_sqlite(
                SQLITE_ERROR, SQLITE_ERROR,
                fmt::format(fmt::runtime(core::texts::persistence::kUnexpectedCheck.text()),
                            version, r.table));
        }
        sql->replace(sql->find(r.old_text), r.old_text.size(), r.new_text);
        kept.push_back({r.table, std::move(*sql)});
    }
    if (kept.empty()) return;

    const auto schema_version =
        db::query_value<std::int64_t>(conn, "PRAGMA schema_version").value_or(0);
    conn.exec("PRAGMA writable_schema = ON;");
    try {
        for (const auto& k : kept) {
            // Not cached: the statement may only be compiled while the schema is writable.
            auto st = conn.prepare(
                "UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2");
            st.bind_all(k.sql, k.table).run();
        }
        // A new schema version makes the engine read the edited definitions back.
        conn.exec(fmt::format("PRAGMA schema_version = {}; PRAGMA writable_schema = OFF;",
                              schema_version + 1));
    } catch (const core::AppError&) {
        // The flag belongs to the connection and outlives the rollback.
        try {
            conn.exec("PRAGMA writable_schema = OFF;");
        } catch (const core::AppError&) {
        }
        throw;
    }
}

std::vector<std::int64_t> applied_versions(db::Connection& conn) {
    std::vector<std::int64_t> versions;
    const auto exists = db::query_value<std::int64_t>(
        conn,
        "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='schema_migrations')");
    if (exists.value_or(0) == 0) return versions;
    auto st = conn.cached("SELECT version FROM schema_migrations ORDER BY version ASC");
    while (st.step()) versions.push_back(st.get_int(0));
    return versions;
}

}  // namespace migration

std::size_t apply_migrations(db::Connection& conn) {
    return migration::apply_pending(conn, migration::migration_list());
}
