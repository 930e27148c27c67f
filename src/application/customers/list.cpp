/*
 * Lists customers in two ways, by a search text and by how long they have stayed away. Both check
 * the caller's right to the CUSTOMERS screen before any query, let one statement pick and order
 * the ids, and pass it to customers_of, which builds the full records through get_customer.
 */
#include "application/customers/list.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/customers/customers.hpp"
#include "core/text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace customers {

namespace {

// Order and customer times are stored in two forms; julianday() reads both, so the order of
// the list does not depend on which form a row has.
constexpr std::string_view kSearch =
    "SELECT c.id FROM customers c "
    "LEFT JOIN (SELECT customer_id, MAX(julianday(created_at)) AS last FROM orders "
    "WHERE customer_id IS NOT NULL GROUP BY customer_id) o ON o.customer_id = c.id "
    "WHERE ?1 = '' OR c.name LIKE ?2 OR (?3 <> '%' AND c.phone LIKE ?3) "
    "ORDER BY COALESCE(o.last, julianday(c.created_at)) DESC LIMIT ?4";

// Judges by the latest completed order, so one recent visit keeps a customer off the list.
// Customers without a completed order do not appear, since the query starts from orders.
constexpr std::string_view kStayedAway =
    "SELECT customer_id FROM orders "
    "WHERE customer_id IS NOT NULL AND order_status = 'COMPLETED' "
    "GROUP BY customer_id "
    "HAVING MAX(julianday(created_at)) < julianday('now', ?1) "
    "ORDER BY MAX(julianday(created_at)) DESC LIMIT ?2";

constexpr std::uint32_t kMaxCap = 500;
constexpr std::int64_t kMaxDays = 3650;

// A cap of 0 becomes 1 and 2000 becomes 500, which bounds the queries customers_of runs for each
// id.
std::uint32_t clamp_cap(std::uint32_t cap) noexcept {
    return std::clamp<std::uint32_t>(cap, 1, kMaxCap);
}

std::vector<CustomerDto> customers_of(db::Connection& conn, db::Statement& ids) {
    std::vector<std::int64_t> found;
    while (ids.step()) found.push_back(db::column_int64(ids, 0));
    // The ids are read to the end first, so this statement is no longer open while get_customer
    // runs its own queries.
    ids.reset();
    std::vector<CustomerDto> out;
    out.reserve(found.size());
    for (const std::int64_t id : found) out.push_back(get_customer(conn, id));
    return out;
}

}  // namespace

std::vector<CustomerDto> list_customers(db::Connection& conn,
                                        const std::optional<std::string>& search, std::uint32_t cap,
                                        const auth::SessionUser& caller) {
    permissions::require_screen(caller, "CUSTOMERS");
    const std::string term(text::trim_white_space(search.value_or("")));
    std::string digits;
    for (const char ch : term) {
        if (ch >= '0' && ch <= '9') digits += ch;
    }
    // Without digits the pattern is a bare "%", which kSearch takes as no phone test; it would
    // otherwise match every customer. "010 12" looks for phones containing 01012 and names
    // containing the text as typed.
    const std::string phone_pattern = digits.empty() ? "%" : fmt::format("%{}%", digits);
    auto st = conn.cached(kSearch);
    st.bind_all(term, fmt::format("%{}%", term), phone_pattern,
                static_cast<std::int64_t>(clamp_cap(cap)));
    return customers_of(conn, st);
}

std::vector<CustomerDto> inactive_customer_ids(db::Connection& conn, std::int64_t days,
                                               std::uint32_t cap, const auth::SessionUser& caller) {
    permissions::require_screen(caller, "CUSTOMERS");
    // Clamped before the minus sign is added: 30 gives "-30 days" and 0 gives "-1 days". A
    // negative number would put two signs into the modifier, which SQLite cannot read.
    const std::int64_t window = std::clamp<std::int64_t>(days, 1, kMaxDays);
    auto st = conn.cached(kStayedAway);
    st.bind_all(fmt::format("-{} days", window), static_cast<std::int64_t>(clamp_cap(cap)));
    return customers_of(conn, st);
}

}  // namespace customers
