#include "put_back.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <fmt/format.h>

#include "core/app_error.hpp"

namespace bench {

namespace {

// Tables every run may move on whatever it writes: the id counters of AUTOINCREMENT and the
// named sequences (order numbers and the like).
constexpr const char* kCounters[] = {"sqlite_sequence", "sequences"};

}  // namespace

PutBack::PutBack(db::Connection& conn, std::vector<std::string> whole) : conn_(conn) {
    for (const char* counter : kCounters) {
        if (db::query_value<std::int64_t>(
                conn_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", counter))
            whole.emplace_back(counter);
    }
    // A table without rowids has no highest rowid to cut back to: it comes back whole (such
    // tables are small running totals, changed in place).
    {
        auto keyed = conn_.prepare(
            "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND wr");
        while (keyed.step()) {
            auto table = keyed.get_text(0);
            if (std::find(whole.begin(), whole.end(), table) == whole.end())
                whole.push_back(std::move(table));
        }
    }
    // Two at once on one connection keep apart.
    static std::atomic<int> made{0};
    const int id = ++made;
    for (const auto& table : whole) {
        Copy copy{table, fmt::format("put_back_{}_{}", id, copies_.size())};
        conn_.exec(fmt::format("CREATE TEMP TABLE {} AS SELECT * FROM main.{}", copy.copy,
                               db::quoted_identifier(table)));
        copies_.push_back(std::move(copy));
    }
    auto tables = conn_.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (tables.step()) {
        auto table = tables.get_text(0);
        if (std::find(whole.begin(), whole.end(), table) != whole.end()) continue;
        const auto highest = db::query_value<std::int64_t>(conn_, "SELECT MAX(rowid) FROM main." +
                                                                      db::quoted_identifier(table))
                                 .value_or(0);
        highest_rowids_.emplace_back(std::move(table), highest);
    }
}

PutBack::~PutBack() {
    const auto report = [](const core::AppError& e) {
        std::fprintf(stderr, "the run's changes could not be put back: %s\n", e.what());
    };
    try {
        // The rows go in any order, parents before their children: references are not enforced
        // meanwhile, so no deletion cascades or is refused.
        const bool enforced =
            db::query_value<std::int64_t>(conn_, "PRAGMA foreign_keys").value_or(0) != 0;
        if (enforced) conn_.exec("PRAGMA foreign_keys = OFF");
        try {
            put_back();
        } catch (const core::AppError& e) {
            report(e);
        }
        if (enforced) conn_.exec("PRAGMA foreign_keys = ON");
    } catch (const core::AppError& e) {
        report(e);
    }
}

void PutBack::put_back() {
    db::Transaction tx(conn_);
    for (const auto& [table, highest] : highest_rowids_) {
        db::run(conn_, "DELETE FROM main." + db::quoted_identifier(table) + " WHERE rowid > ?1",
                highest);
    }
    for (const auto& c : copies_) {
        conn_.exec(fmt::format("DELETE FROM main.{0}; INSERT INTO main.{0} SELECT * FROM {1}",
                               db::quoted_identifier(c.table), c.copy));
    }
    tx.commit();
    for (const auto& c : copies_) conn_.exec("DROP TABLE temp." + c.copy);
}

}  // namespace bench
