#pragma once
// The business type (café "DEVU" or "RESTAURANT") and the cashier's discount cap: the two
// settings that other features read on their own, without the whole settings record.

#include <string>
#include <string_view>

#include "infrastructure/persistence/sqlite.hpp"

namespace store_settings {

// "RESTAURANT" only for exactly that stored text; "DEVU" for no row or any other text.
// Throws core::AppError::Database.
std::string get_business_type(db::Connection& conn);

// Stores the (already checked) type and, while the store name is still one of the two
// default names, renames it to the default of the new type. Runs inside the caller's
// transaction, so the type and the name change together or not at all. Throws
// core::AppError::Database.
void write_business_type(db::Transaction& tx, std::string_view business_type,
                         std::string_view time);

// The first-run choice, allowed only while no active owner exists: the trimmed type must be
// "DEVU" or "RESTAURANT". Writes it in one transaction and answers the type as read back.
// Throws core::AppError::AccessDenied once an owner exists, core::AppError::Validation,
// core::AppError::Database.
std::string set_initial_business_type(db::Connection& conn, std::string_view kind);

// The cap in percent for callers other than the owner: 15 without a row. A stored text that
// is not a finite number from 0 to 100 throws core::AppError::Database, so a damaged row never
// lifts the cap. Throws core::AppError::Database on a database failure too.
double cashier_max_discount_percent(db::Connection& conn);

}  // namespace store_settings
