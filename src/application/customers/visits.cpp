/*
 * Reads one customer's completed orders in two ways: as a list of visits and as favourites. The
 * visits come almost ready from one SQL statement. For favourites, the order lines are folded in
 * memory into one Combination per product and option set, ranked and cut to the wanted number.
 * Only then does build_favorite look up each survivor's options, which keeps those queries to the
 * entries that are returned.
 */
#include "application/customers/visits.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/sums.hpp"
#include "application/customers/texts.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace customers {

namespace {

// Orders keep their time in two stored forms; julianday() reads both, so the newest comes
// first whichever form it has.
constexpr std::string_view kVisits =
    "SELECT o.id, o.order_number, o.created_at, o.total_cents, "
    "COALESCE((SELECT GROUP_CONCAT(line, '، ') FROM ("
    "SELECT oi.quantity || ' × ' || p.name AS line FROM order_items oi "
    "JOIN products p ON p.id = oi.product_id WHERE oi.order_id = o.id ORDER BY oi.id)), ''), "
    "COALESCE((SELECT SUM(delta) FROM loyalty_ledger l WHERE l.order_id = o.id), 0) "
    "FROM orders o WHERE o.customer_id = ?1 AND o.order_status = 'COMPLETED' "
    "ORDER BY julianday(o.created_at) DESC LIMIT 100";

// The inner query sorts the option ids before joining them, because the joined text is half of the
// grouping key: options 7 and 3 give "3,7" in whichever order they were picked. A line without
// options gives an empty text and forms a combination of its own.
constexpr std::string_view kFavoriteLines =
    "SELECT oi.product_id, p.name, p.selling_price_cents, oi.quantity, o.id, o.created_at, "
    "julianday(o.created_at), "
    "COALESCE((SELECT GROUP_CONCAT(modifier_option_id) FROM "
    "(SELECT modifier_option_id FROM order_item_modifiers WHERE order_item_id = oi.id "
    "ORDER BY modifier_option_id)), '') "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "JOIN products p ON p.id = oi.product_id "
    "WHERE o.customer_id = ?1 AND o.order_status = 'COMPLETED' AND p.is_active = 1";

// Gives no row when the option is gone or its group is no longer linked to the product.
constexpr std::string_view kOfferedOption =
    "SELECT o.group_id, o.id, o.name, o.price_delta_cents FROM modifier_options o "
    "JOIN product_modifier_links l ON l.group_id = o.group_id "
    "WHERE o.id = ?1 AND l.product_id = ?2";

constexpr std::string_view kOptionSeparator = "، ";

// The running figures of one favourite. Orders are kept as a set so that an order counts once
// however many lines repeat the combination: lines of 1 and 2 units in the same order make one
// order and a quantity of 3.
struct Combination {
    std::string product_name{};
    std::int64_t selling_price_cents = 0;
    std::set<std::int64_t> orders{};
    std::int64_t quantity = 0;
    std::string last_at{};
    std::optional<double> last_day{};  // julianday of last_at
};

using ComboKey = std::pair<std::int64_t, std::string>;  // product, option ids "3,7"

// The ids of an option list; pieces that are not numbers are skipped.
std::vector<std::int64_t> option_ids(std::string_view list) {
    std::vector<std::int64_t> ids;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view piece = text::trim_white_space(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        // std::from_chars does not accept a leading plus sign, so it is removed first.
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        std::int64_t id = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        // The number must fill the whole piece and fit 64 bits: "3,,7x,9" gives 3 and 9.
        if (ec == std::errc{} && end == piece.data() + piece.size() && !piece.empty()) {
            ids.push_back(id);
        }
    }
    return ids;
}

FavoriteDto build_favorite(db::Connection& conn, const ComboKey& key, const Combination& combo) {
    FavoriteDto out{
        .product_id = key.first,
        .product_name = combo.product_name,
        .times = static_cast<std::int64_t>(combo.orders.size()),
        .quantity = combo.quantity,
        .last_ordered_at = combo.last_at,
        .unit_price_cents = combo.selling_price_cents,
    };
    // The price starts at the product's and gains each option's difference: 4000 with options of
    // 500 and 300 ends at 4800.
    for (const std::int64_t id : option_ids(key.second)) {
        auto st = conn.cached(kOfferedOption);
        st.bind_all(id, key.first);
        // An option no longer offered drops out of the name and the price, but the favourite
        // itself stays.
        if (!st.step()) continue;
        FavoriteOptionDto option{
            .group_id = db::column_int64(st, 0),
            .option_id = db::column_int64(st, 1),
            .name = db::column_text(st, 2),
            .price_delta_cents = db::column_int64(st, 3),
        };
        if (__builtin_add_overflow(out.unit_price_cents, option.price_delta_cents,
                                   &out.unit_price_cents)) {
            throw core::AppError::ArithmeticOverflow(
                core::texts::customers::kFavouritePriceOverflow);
        }
        // Must run before the push_back below: the list is still empty for the first option, which
        // therefore gets no separator. The name is likewise read before `option` is moved from.
        if (!out.options.empty()) out.options_summary += kOptionSeparator;
        out.options_summary += option.name;
        out.options.push_back(std::move(option));
    }
    return out;
}

}  // namespace

std::vector<CustomerVisitDto> customer_visits(db::Connection& conn, std::int64_t customer_id,
                                              const auth::SessionUser& caller) {
    permissions::require_screen(caller, "CUSTOMERS");
    // Describes the ledger rows behind the last column of kVisits. It spans all of the customer's
    // completed orders, not just the 100 listed.
    constexpr sums::Rows kStamps{
        "loyalty_ledger", "delta",
        "order_id IN (SELECT id FROM orders WHERE customer_id = ?1 AND order_status = "
        "'COMPLETED')"};
    std::vector<CustomerVisitDto> out;
    sums::naming_rows(
        conn, {kStamps}, "Loyalty stamps total exceeds i64 bounds",
        [&] {
            auto st = conn.cached(kVisits);
            st.bind(1, customer_id);
            while (st.step()) {
                // The column numbers follow the SELECT list of kVisits, so the two have to change
                // together.
                out.push_back(CustomerVisitDto{
                    .order_id = db::column_int64(st, 0),
                    .order_number = db::column_text(st, 1),
                    .created_at = db::column_text(st, 2),
                    .total_cents = db::column_int64(st, 3),
                    .items = db::column_text(st, 4),
                    .stamps_delta = sums::total(st, 5),
                });
            }
        },
        customer_id);
    return out;
}

std::vector<FavoriteDto> customer_favorites(db::Connection& conn, std::int64_t customer_id,
                                            std::size_t wanted) {
    std::map<ComboKey, Combination> combos;
    {
        auto st = conn.cached(kFavoriteLines);
        st.bind(1, customer_id);
        while (st.step()) {
            // try_emplace leaves an existing combination untouched, and `fresh` is true only for
            // the line that creates it. Name and price come from the product row, so taking them
            // once is enough.
            auto [it, fresh] =
                combos.try_emplace(ComboKey{db::column_int64(st, 0), db::column_text(st, 7)});
            Combination& c = it->second;
            if (fresh) {
                c.product_name = db::column_text(st, 1);
                c.selling_price_cents = db::column_int64(st, 2);
            }
            if (__builtin_add_overflow(c.quantity, db::column_int64(st, 3), &c.quantity)) {
                throw core::AppError::ArithmeticOverflow(
                    core::texts::customers::kFavouriteQuantityOverflow);
            }
            c.orders.insert(db::column_int64(st, 4));
            const std::optional<double> day = st.get_opt_double(6);
            // The first line sets the date even if julianday() could not read it and gave NULL.
            // After that only a readable, later day replaces it, and any readable day beats an
            // unreadable one.
            if (c.last_at.empty() || (day && (!c.last_day || *day > *c.last_day))) {
                c.last_at = db::column_text(st, 5);
                c.last_day = day;
            }
        }
    }

    // Sorting pointers avoids copying the sets. They stay valid because `combos` is not changed
    // again and outlives them.
    std::vector<std::pair<const ComboKey*, const Combination*>> ranked;
    ranked.reserve(combos.size());
    for (const auto& [key, combo] : combos) ranked.emplace_back(&key, &combo);
    // Number of orders decides first, then quantity, then the latest day: 5 orders of one unit
    // rank above 4 orders totalling 12. An unreadable day counts as 0, the oldest. Full ties keep
    // the map's order, by product id and then option text, so the result is repeatable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        const Combination& x = *a.second;
        const Combination& y = *b.second;
        if (x.orders.size() != y.orders.size()) return x.orders.size() > y.orders.size();
        if (x.quantity != y.quantity) return x.quantity > y.quantity;
        return x.last_day.value_or(0) > y.last_day.value_or(0);
    });
    if (ranked.size() > wanted) ranked.resize(wanted);

    std::vector<FavoriteDto> out;
    out.reserve(ranked.size());
    for (const auto& [key, combo] : ranked) out.push_back(build_favorite(conn, *key, *combo));
    return out;
}

}  // namespace customers
