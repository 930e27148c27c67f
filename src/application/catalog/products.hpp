#pragma once
// Product writes: creation, the full edit from the product form, and the active switch.
//
// Every write recomputes the stored search token; a stock change through the form is written
// to the stock ledger and the audit log in the same transaction.

#include <cstdint>

#include "application/catalog/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace catalog {

ProductDto create_product(db::Connection& conn, const CreateProductDto& input,
                          const auth::SessionUser& user);
void update_product(db::Connection& conn, const UpdateProductDto& input,
                    const auth::SessionUser& user);
void set_product_active(db::Connection& conn, std::int64_t product_id, bool is_active,
                        const auth::SessionUser& user);

}  // namespace catalog
