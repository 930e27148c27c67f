#pragma once
// Suppliers and purchase invoices written straight into the tables, for the tests and
// benchmarks of what pays, links and reads them.

#include <cstdint>
#include <string>

#include "infrastructure/persistence/sqlite.hpp"

namespace test_support {

struct SeedSupplier {
    std::string name = "Dairy Co";
    std::int64_t balance_cents = 0;
    bool is_active = true;
};

struct SeedInvoice {
    std::int64_t supplier_id = 0;
    std::int64_t created_by = 0;
    std::string status = "RECEIVED";
    std::int64_t total_cents = 10000;
    std::int64_t paid_cents = 0;
    std::string payment_status = "UNPAID";
};

// Each returns the new row's id.
std::int64_t seed_supplier(db::Connection& conn, const SeedSupplier& s);
std::int64_t seed_invoice(db::Connection& conn, const SeedInvoice& i);

}  // namespace test_support
