#pragma once
// The customers screen's list: the search box over names and phone digits, and the customers
// who have stayed away for a number of days (the win-back list). Each row is the complete
// customer record. Both read only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/customers/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace customers {

// Screen "CUSTOMERS". Customers whose name holds the trimmed text as typed (LIKE), or whose
// phone holds its ASCII digits when it has any; no text: everyone. The most recently active
// first (the last order of any status, else the time the customer was created). `cap` is
// clamped to 1..500. Throws core::AppError::AccessDenied or Database; never a partial list.
std::vector<CustomerDto> list_customers(db::Connection& conn,
                                        const std::optional<std::string>& search, std::uint32_t cap,
                                        const auth::SessionUser& caller);

// Screen "CUSTOMERS". Customers whose last COMPLETED order is older than `days` (clamped to
// 1..3650), the most recent of them first; `cap` clamped to 1..500. Same failures.
std::vector<CustomerDto> inactive_customer_ids(db::Connection& conn, std::int64_t days,
                                               std::uint32_t cap, const auth::SessionUser& caller);

}  // namespace customers
