/*
 * Inserts supplier and invoice rows directly with SQL, taking each value as given: an invoice's
 * paid amount and payment status are not derived from each other, and its insert does not itself
 * touch the supplier's balance.
 */
#include "support/purchasing_seed.hpp"

namespace test_support {

std::int64_t seed_supplier(db::Connection& conn, const SeedSupplier& s) {
    db::run(conn,
            "INSERT INTO suppliers (name, current_balance_cents, is_active, search_token) "
            "VALUES (?1, ?2, ?3, lower(?1))",
            s.name, s.balance_cents, s.is_active);
    return conn.last_insert_rowid();
}

std::int64_t seed_invoice(db::Connection& conn, const SeedInvoice& i) {
    // Numbers follow the count of all invoices, seeded or not: with two stored, the next is
    // PO-SEED-3.
    const auto n = db::query_value<std::int64_t>(conn, "SELECT COUNT(*) FROM purchase_invoices");
    // ?4 fills both subtotal and total, so a seeded invoice of 10000 has no difference between
    // them.
    db::run(conn,
            "INSERT INTO purchase_invoices (invoice_number, supplier_id, invoice_date, status, "
            "subtotal_cents, total_cost_cents, paid_amount_cents, payment_status, "
            "created_by_user_id) VALUES (?1, ?2, '2026-03-01', ?3, ?4, ?4, ?5, ?6, ?7)",
            "PO-SEED-" + std::to_string(n.value_or(0) + 1), i.supplier_id, i.status, i.total_cents,
            i.paid_cents, i.payment_status, i.created_by);
    return conn.last_insert_rowid();
}

}  // namespace test_support
