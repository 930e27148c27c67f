// Receiving a 20-line purchase invoice (stock, average cost, movements, the ledger row, the
// balance, all in one transaction), beside a bare SQLite transaction writing the same rows; and
// the statement of a supplier with 2,000 ledger rows, beside a bare read of those rows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/purchasing/invoices.hpp"
#include "application/purchasing/suppliers.hpp"
#include "core/time_text.hpp"
#include "data_size.hpp"
#include "guarded.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "put_back.hpp"
#include "same_rows.hpp"
#include "support/db_file.hpp"
#include "support/purchasing_seed.hpp"
#include "support/stock_seed.hpp"

namespace {

constexpr int kLines = 20;
const int kLedgerRows = bench::sized(2'000, 200);

struct PurchaseFile {
    PurchaseFile() {
        owner = file.caller(file.add_user("boss", "OWNER"));
        supplier = test_support::seed_supplier(*file.conn, {.name = "Dairy Co"});
        for (int i = 0; i < kLines; ++i) {
            materials.push_back(
                test_support::seed_material(*file.conn, {.sku = "RM-" + std::to_string(i),
                                                         .name = "Material " + std::to_string(i),
                                                         .stock_milli = 1'000'000,
                                                         .cost_milli_cents = 1500}));
        }
        // A second supplier whose statement holds 2,000 rows (invoices and payments in turn).
        busy = test_support::seed_supplier(*file.conn, {.name = "Busy"});
        db::Transaction tx(*file.conn);
        std::int64_t balance = 0;
        for (int i = 0; i < kLedgerRows; ++i) {
            const std::int64_t amount = i % 2 == 0 ? 5000 : -3000;
            balance += amount;
            db::run(*file.conn,
                    "INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, "
                    "balance_after_cents, reference_type, reference_id, notes, user_id) "
                    "VALUES (?1, ?2, ?3, ?4, 'SUPPLIER_PAYMENT', ?5, 'bench', ?6)",
                    busy, amount > 0 ? "INVOICE" : "PAYMENT", amount, balance, std::to_string(i),
                    owner.user_id);
        }
        db::run(*file.conn, "UPDATE suppliers SET current_balance_cents = ?1 WHERE id = ?2",
                balance, busy);
        tx.commit();
    }

    std::int64_t draft() {
        purchasing::CreatePurchaseInvoiceDto in{.supplier_id = supplier,
                                                .invoice_date = "2026-03-01"};
        for (const auto id : materials) in.items.push_back({id, 2'000'000, 1800});
        const auto id = purchasing::create_purchase_invoice(*file.conn, in, owner).id;
        // Numbers carry six random characters of the day: over many repetitions two drafts
        // would meet, which a till never does in a day. Each draft gets a number of its own.
        db::run(*file.conn,
                "UPDATE purchase_invoices SET invoice_number = 'PO-BENCH-' || id "
                "WHERE id = ?1",
                id);
        return id;
    }

    test_support::DbFile file;
    auth::SessionUser owner;
    std::int64_t supplier = 0;
    std::int64_t busy = 0;
    std::vector<std::int64_t> materials;
};

PurchaseFile& purchases() {
    static PurchaseFile f;
    return f;
}

// What a receipt changes in place; the drafts, movements and ledger rows go with the run.
const std::vector<std::string> kReceived = {"raw_materials", "suppliers"};

void BM_ReceivePurchaseInvoice(benchmark::State& state) {
    auto& f = purchases();
    const bench::PutBack put_back(*f.file.conn, kReceived);
    for (auto _ : state) {
        state.PauseTiming();
        const auto id = f.draft();
        state.ResumeTiming();
        benchmark::DoNotOptimize(purchasing::receive_purchase_invoice(*f.file.conn, id, f.owner));
    }
}
GUARDED_BENCHMARK(BM_ReceivePurchaseInvoice)->Unit(benchmark::kMicrosecond);

// The floor: one BEGIN IMMEDIATE … COMMIT writing the rows the receipt of draft `id` writes,
// with the values the receipt stores (its number and the materials' names in the notes, the
// stock and balance each row leaves) and nothing else: no checks, no pricing, no reads but
// what the writes return. The invoice's status, per line the material's stock, cost and time
// and its purchase movement, then the supplier's balance and ledger row, and the audit row.
void bare_receipt(PurchaseFile& f, std::int64_t id) {
    auto& conn = *f.file.conn;
    const std::string time = time_text::now_utc_sql();
    const std::string ref = std::to_string(id);
    db::Transaction tx(conn);
    const std::string number = *db::query_value<std::string>(
        conn,
        "UPDATE purchase_invoices SET status = 'RECEIVED', received_at = ?1, "
        "received_by_user_id = ?2, updated_at = ?1 WHERE id = ?3 RETURNING invoice_number",
        time, f.owner.user_id, id);
    for (const auto material : f.materials) {
        std::int64_t balance = 0;
        std::string name;
        {
            auto st = conn.cached(
                "UPDATE raw_materials SET current_stock_milli = current_stock_milli + 2000000, "
                "cost_per_base_unit_milli_cents = 1700, updated_at = ?1 WHERE id = ?2 "
                "RETURNING current_stock_milli, name");
            st.bind_all(time, material);
            st.step();
            balance = st.get_int(0);
            name = st.get_text(1);
        }
        db::run(conn,
                "INSERT INTO raw_material_movements (raw_material_id, recipe_id, product_id, "
                "movement_type, quantity_delta_milli, balance_after_milli, "
                "unit_cost_milli_cents, total_cost_cents, reference_type, reference_id, "
                "notes, user_id, created_at, order_item_id) VALUES (?1, NULL, NULL, "
                "'PURCHASE', 2000000, ?2, 1800, 3600, 'PURCHASE_INVOICE', ?3, ?4, ?5, ?6, NULL)",
                material, balance, ref, fmt::format("Purchase #{} ({})", number, name),
                f.owner.user_id, time);
    }
    const std::int64_t balance = *db::query_value<std::int64_t>(
        conn,
        "UPDATE suppliers SET current_balance_cents = current_balance_cents + 72000, "
        "updated_at = ?1 WHERE id = ?2 RETURNING current_balance_cents",
        time, f.supplier);
    db::run(conn,
            "INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, "
            "balance_after_cents, reference_type, reference_id, notes, user_id, created_at) "
            "VALUES (?1, 'INVOICE', 72000, ?2, 'PURCHASE_INVOICE', ?3, ?4, ?5, ?6)",
            f.supplier, balance, ref, "Purchase Invoice #" + number, f.owner.user_id, time);
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'RECEIVE', 'PURCHASE_INVOICE', ?2, ?3, ?4)",
            f.owner.user_id, ref,
            fmt::format(R"({{"invoice_number":"{}","total_cost_cents":72000}})", number), time);
    tx.commit();
}

// Whether bare_receipt writes the rows a receipt writes; otherwise the run stops with how they
// differ. Receives one draft of each way, in the caller's PutBack.
bool floor_writes_alike(benchmark::State& state, PurchaseFile& f) {
    auto& conn = *f.file.conn;
    const auto received = f.draft();
    const auto bare_id = f.draft();
    return bench::floor_writes_alike(
        state, conn, "receive_purchase_invoice",
        [&] { purchasing::receive_purchase_invoice(conn, received, f.owner); }, "the bare receipt",
        [&] { bare_receipt(f, bare_id); });
}

void BM_BareSqliteTransaction(benchmark::State& state) {
    auto& f = purchases();
    const bench::PutBack put_back(*f.file.conn, kReceived);
    if (!floor_writes_alike(state, f)) return;
    for (auto _ : state) {
        state.PauseTiming();
        const auto id = f.draft();
        state.ResumeTiming();
        bare_receipt(f, id);
    }
}
GUARDED_BENCHMARK(BM_BareSqliteTransaction)->Unit(benchmark::kMicrosecond);

void BM_SupplierStatement(benchmark::State& state) {
    auto& f = purchases();
    for (auto _ : state) {
        benchmark::DoNotOptimize(purchasing::get_supplier_statement(*f.file.conn, f.busy));
    }
    state.counters["entries"] = static_cast<double>(
        purchasing::get_supplier_statement(*f.file.conn, f.busy).entries.size());
}
GUARDED_BENCHMARK(BM_SupplierStatement)->Unit(benchmark::kMicrosecond);

// The floor: the same rows read column by column, nothing built from them.
void BM_BareSqliteLedgerQuery(benchmark::State& state) {
    auto& f = purchases();
    for (auto _ : state) {
        auto st = f.file.conn->cached(
            "SELECT id, supplier_id, entry_type, amount_cents, balance_after_cents, "
            "reference_type, reference_id, notes, user_id, created_at FROM supplier_ledger "
            "WHERE supplier_id = ?1 ORDER BY id ASC");
        st.bind(1, f.busy);
        std::int64_t sum = 0;
        while (st.step()) sum += st.get_int(3);
        benchmark::DoNotOptimize(sum);
    }
}
GUARDED_BENCHMARK(BM_BareSqliteLedgerQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
