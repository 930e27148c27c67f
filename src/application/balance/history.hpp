#pragma once
// Reads of the prepaid ledger for the customers screen: one customer's latest entries and the
// total the store owes all its customers. Both need the screen "CUSTOMERS".

#include <cstdint>
#include <vector>

#include "application/balance/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace balance {

// The 200 newest entries, newest first; an id without entries gives the empty list.
std::vector<BalanceEntryDto> balance_history(db::Connection& conn, std::int64_t customer_id,
                                             const auth::SessionUser& user);

// The sum of every customer's balance, in cents.
std::int64_t outstanding_total(db::Connection& conn, const auth::SessionUser& user);

}  // namespace balance
