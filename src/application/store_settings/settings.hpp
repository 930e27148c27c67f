#pragma once
// The store settings as one record: reading every key with its default, and the owner's
// update with its checks, its one transaction and its audit row.

#include "application/store_settings/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace store_settings {

// Every field from its row, or its default while the row is missing. Reads only; the caller
// holds the database lock. Throws core::AppError::Database.
StoreSettingsDto get_store_settings(db::Connection& conn);

// The owner's change of settings: every check first, then one transaction, then the record as
// read back. Throws core::AppError::AccessDenied for another role, core::AppError::Database,
// core::AppError::InvalidDiscount or core::AppError::Validation for a refused field (nothing
// is written).
StoreSettingsDto update_store_settings(db::Connection& conn, const UpdateStoreSettingsDto& input,
                                       const auth::SessionUser& user);

}  // namespace store_settings
