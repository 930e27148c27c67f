#pragma once
// The supplier master: creating, editing, switching on and off, listing and searching, one
// supplier and its statement. No service here changes a balance: receiving and payments do,
// each with a ledger row.

#include <cstdint>
#include <vector>

#include "application/purchasing/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace purchasing {

// Throws core::AppError::SupplierNotFound, Database.
SupplierDto get_supplier(db::Connection& conn, std::int64_t id);

// By name; a search matches any part of the normalised name or the phone. Throws
// core::AppError::Database.
std::vector<SupplierDto> list_suppliers(db::Connection& conn, const ListSuppliersFilterDto& filter);

// The supplier's stored balance and every ledger row, oldest first. Throws
// core::AppError::SupplierNotFound, Database.
SupplierStatementDto get_supplier_statement(db::Connection& conn, std::int64_t supplier_id);

// Each needs the screen "SUPPLIERS" and answers the supplier read after COMMIT. Throws
// core::AppError::AccessDenied, InvalidInventoryAdjustment (a blank name),
// DuplicateSupplierName, SupplierNotFound, Database.
SupplierDto create_supplier(db::Connection& conn, const CreateSupplierDto& input,
                            const auth::SessionUser& user);
SupplierDto update_supplier(db::Connection& conn, const UpdateSupplierDto& input,
                            const auth::SessionUser& user);
SupplierDto set_supplier_active(db::Connection& conn, std::int64_t id, bool active,
                                const auth::SessionUser& user);

}  // namespace purchasing
