#pragma once
// What a customer's completed orders say about them: the recent visits of the customers
// screen's side panel and the favourites the counter offers again with one tap. Both read only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/customers/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace customers {

// Screen "CUSTOMERS". The 100 newest COMPLETED orders of the customer (an unknown id has
// none), newest first by time whatever form the time was stored in. Throws
// core::AppError::AccessDenied or Database; never a partial list.
std::vector<CustomerVisitDto> customer_visits(db::Connection& conn, std::int64_t customer_id,
                                              const auth::SessionUser& caller);

// The `wanted` best combinations of product and options among the customer's COMPLETED orders
// of products that are active now: most distinct orders first, then most units, then the most
// recent. Names and prices are the catalog's current ones; options that are gone or no longer
// offered on the product are left out. No screen: the counter asks for it. Throws
// core::AppError::Database; never a partial list.
std::vector<FavoriteDto> customer_favorites(db::Connection& conn, std::int64_t customer_id,
                                            std::size_t wanted);

}  // namespace customers
