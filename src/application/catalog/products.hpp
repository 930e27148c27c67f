#pragma once
// Product writes: creation, the full edit from the product form, and the active switch. Every
// write recomputes the stored search token; a stock change through the form is written to the
// stock ledger and the audit log in the same transaction.

#include <cstdint>
#include <string>

#include "application/catalog/records.hpp"
#include "application/auth/session_user.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace catalog {

ProductDto create_product(db::Connection& conn, const CreateProductDto& input,
                          const auth::SessionUser& user);
void update_product(db::Connection& conn, const UpdateProductDto& input,
                    const auth::SessionUser& user);
void set_product_active(db::Connection& conn, std::int64_t product_id, bool is_active,
                        const auth::SessionUser& user);

// Existence only: an inactive category counts.
bool category_exists(db::Connection& conn, std::int64_t category_id);

// Inserts the row and reads it back before COMMIT, so a failed read-back stores nothing and a
// retry cannot leave a duplicate.
ProductDto create_product_tx(db::Connection& conn, const CreateProductDto& input,
                             const std::string& name, const std::string& search_token);
void update_product_tx(db::Connection& conn, const UpdateProductDto& input,
                       const std::string& name, const std::string& search_token,
                       const auth::SessionUser& user);
void set_product_active_tx(db::Connection& conn, std::int64_t product_id, bool is_active);

}  // namespace catalog
