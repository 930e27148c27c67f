/*
 * Turns requested items into priced order lines and provides the hash, audit and outbox steps that
 * go with an order. build_order_lines sends each item through price_item, which takes the product,
 * its price and its options from the database, never a price from the request, and refuses by
 * exception. Pricing only reads: stock is compared here but not taken. request_hash reduces a
 * request to one canonical text, and sorted_json gives that text, the audit rows and the outbox
 * rows the same JSON form.
 */
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "application/common/helpers.hpp"
#include "application/common/order_rows.hpp"
#include "application/orders/detail.hpp"
#include "application/orders/texts.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace orders::detail {

namespace {

using core::AppError;

struct ProductRow {
    std::string name;
    bool active = false;
    std::int64_t price = 0;
    std::int64_t stock = 0;
    bool tracks_stock = false;
    bool online = false;
    std::optional<std::int64_t> category_id;
};

std::optional<ProductRow> find_product(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(
        "SELECT id, name, is_active, selling_price_cents, stock, track_inventory, "
        "is_available_online, category_id FROM products WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return ProductRow{
        .name = db::column_text(st, 1),
        .active = db::column_flag(st, 2),
        .price = db::column_int64(st, 3),
        .stock = db::column_int64(st, 4),
        .tracks_stock = db::column_flag(st, 5),
        .online = db::column_flag(st, 6),
        .category_id = st.is_null(7) ? std::nullopt : std::optional(db::column_int64(st, 7))};
}

// A product without a category is refused like one whose category is missing or inactive, and is
// reported with category id 0. The inactive state is tested first, so a category both inactive and
// offline reports CategoryInactive.
void check_category_online(db::Connection& conn, std::optional<std::int64_t> category_id) {
    const std::int64_t id = category_id.value_or(0);
    auto st = conn.cached("SELECT is_active, is_available_online FROM categories WHERE id = ?1");
    st.bind(1, id);
    if (!category_id || !st.step() || !db::column_flag(st, 0)) {
        throw AppError::CategoryInactive(id);
    }
    if (!db::column_flag(st, 1)) throw AppError::CategoryNotAvailableOnline(id);
}

struct Group {
    std::int64_t id = 0;
    std::string name;
    bool required = false;
    bool multiple = false;
};

std::vector<Group> linked_groups(db::Connection& conn, std::int64_t product_id) {
    auto st = conn.cached(
        "SELECT mg.id, mg.name, mg.is_required, mg.allow_multiple FROM modifier_groups mg "
        "JOIN product_modifier_links pml ON pml.group_id = mg.id WHERE pml.product_id = ?1");
    st.bind(1, product_id);
    std::vector<Group> out;
    while (st.step()) {
        out.push_back({db::column_int64(st, 0), db::column_text(st, 1), db::column_flag(st, 2),
                       db::column_flag(st, 3)});
    }
    return out;
}

// The order of the checks decides which refusal a caller sees when several apply. For a price of
// 500, options of 100 and 50 and a quantity of 3, the options total is 150 per unit and the line
// total (500 + 150) * 3 = 1950, while unit_price_cents stays 500.
NewOrderLine price_item(db::Connection& conn, const UnifiedOrderItemInputDto& item, bool inbound) {
    if (item.quantity == 0) throw AppError::InvalidQuantity();
    const auto product = find_product(conn, item.product_id);
    if (!product) throw AppError::ProductNotFound(item.product_id);
    if (!product->active) throw AppError::ProductInactive(item.product_id);
    if (inbound) {
        if (!product->online) throw AppError::ProductNotAvailableOnline(item.product_id);
        check_category_online(conn, product->category_id);
    }
    // The recipe query runs only when stock falls short, since the cheap comparison comes first.
    // The quantity widens to 64 bits here, so a negative stock also compares as short.
    if (product->stock < item.quantity &&
        stock_bounds_orders(conn, item.product_id, product->tracks_stock)) {
        throw AppError::InsufficientProductStock(product->name, item.product_id, product->stock,
                                                 item.quantity);
    }

    static const std::vector<std::int64_t> kNone;
    const std::vector<std::int64_t>& options = item.modifier_option_ids.value_or(kNone);
    // A repeated option is refused before anything is added up, because each occurrence would add
    // its price again.
    std::set<std::int64_t> seen;
    for (const std::int64_t o : options)
        if (!seen.insert(o).second) throw AppError::DuplicateModifierOption(o);

    const std::vector<Group> groups = linked_groups(conn, item.product_id);
    NewOrderLine line{.product_id = item.product_id,
                      .product_name = product->name,
                      .unit_price_cents = product->price,
                      .quantity = item.quantity};
    std::map<std::int64_t, int> chosen;
    std::string summary;
    for (const std::int64_t o : options) {
        // The join goes through the product's linked groups, so an option of a group that this
        // product does not offer finds no row, just like an unknown id, and is refused.
        auto st = conn.cached(
            "SELECT o.price_delta_cents, o.name, o.group_id FROM modifier_options o "
            "JOIN product_modifier_links pml ON o.group_id = pml.group_id "
            "WHERE pml.product_id = ?1 AND o.id = ?2");
        st.bind_all(item.product_id, o);
        if (!st.step()) throw AppError::InvalidModifierOption(o, item.product_id);
        line.modifiers_total_cents =
            helpers::checked_add(line.modifiers_total_cents, db::column_int64(st, 0),
                                 "Modifier total exceeds i64 bounds");
        if (!summary.empty()) summary += ", ";
        summary += db::column_text(st, 1);
        ++chosen[db::column_int64(st, 2)];
    }
    // Walks the linked groups rather than the chosen ones, because a required group with nothing
    // picked has no entry in the map. Two options from a group without allow_multiple give n = 2
    // and are refused.
    for (const Group& g : groups) {
        const int n = chosen.contains(g.id) ? chosen[g.id] : 0;
        if (n == 0 && g.required) throw AppError::RequiredModifierMissing(g.name, g.id);
        if (n > 1 && !g.multiple) throw AppError::SingleChoiceModifierGroup(g.name, g.id);
    }
    // Without options the summary stays empty as an optional, not as an empty text. Otherwise the
    // names stand in the order of the request.
    if (!options.empty()) line.modifiers_summary = std::move(summary);
    const std::int64_t unit = helpers::checked_add(
        line.unit_price_cents, line.modifiers_total_cents, "Unit price exceeds i64 bounds");
    if (__builtin_mul_overflow(unit, static_cast<std::int64_t>(item.quantity),
                               &line.line_total_cents)) {
        throw AppError::ArithmeticOverflow(core::texts::orders::kLineTotalOverflow);
    }
    return line;
}

}  // namespace

// Only an active recipe lifts the bound; a product whose recipes are all inactive is still held to
// its own stock. Should the query give no value, the stricter answer applies.
bool stock_bounds_orders(db::Connection& conn, std::int64_t product_id, bool tracks_stock) {
    if (!tracks_stock) return false;
    return db::query_value<std::int64_t>(conn,
                                         "SELECT NOT EXISTS(SELECT 1 FROM product_recipes WHERE "
                                         "product_id = ?1 AND is_active = 1)",
                                         product_id)
               .value_or(1) != 0;
}

PricedLines build_order_lines(db::Connection& conn, std::span<const UnifiedOrderItemInputDto> items,
                              bool inbound) {
    if (items.empty()) throw AppError::EmptyCart();
    PricedLines out;
    out.lines.reserve(items.size());
    for (const auto& item : items) {
        out.lines.push_back(price_item(conn, item, inbound));
        // Added with a check at every item, so an overflow is caught where it happens: lines of
        // 1950 and 400 give 2350.
        out.subtotal_cents = helpers::checked_add(
            out.subtotal_cents, out.lines.back().line_total_cents, "Subtotal exceeds i64 bounds");
    }
    return out;
}

std::string request_hash(std::int64_t user_id, std::span<const UnifiedOrderItemInputDto> items,
                         std::int64_t discount_cents, std::string_view order_type,
                         std::string_view order_channel, std::string_view payment_method) {
    struct Entry {
        std::int64_t product_id;
        std::uint32_t quantity;
        std::vector<std::int64_t> options;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (const auto& i : items) {
        // A missing option list and an empty one become the same entry, so they hash alike.
        Entry e{i.product_id, i.quantity,
                i.modifier_option_ids.value_or(std::vector<std::int64_t>{})};
        std::sort(e.options.begin(), e.options.end());
        entries.push_back(std::move(e));
    }
    // Orders items by product and then quantity; the stable sort leaves items equal in both in the
    // order they came.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.product_id, a.quantity) < std::tie(b.product_id, b.quantity);
    });
    // Written out directly, its keys in their sorted order, rather than built as a JSON value
    // and dumped: the same bytes at a fraction of the work, which every order with a request id
    // pays. The texts go through the dump itself, for its escapes.
    const auto text = [](std::string_view value) { return sorted_json(nlohmann::json(value)); };
    std::string canonical = fmt::format(R"({{"discount_cents":{},"items":[)", discount_cents);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // Product 3 with quantity 2 and options 9 and 5 is written as [3,2,[5,9]], and without
        // options as [3,2,[]].
        fmt::format_to(std::back_inserter(canonical), "{}[{},{},[{}]]", i ? "," : "", e.product_id,
                       e.quantity, fmt::join(e.options, ","));
    }
    // The keys go on in ascending order after "items", and a new key has to take its sorted place.
    // Any change to this text, even a space, gives the same request a different hash. Doubled
    // braces are fmt's escape for a single one.
    fmt::format_to(std::back_inserter(canonical),
                   R"(],"order_channel":{},"order_type":{},"payment_method":{},"user_id":{}}})",
                   text(order_channel), text(order_type), text(payment_method), user_id);
    return helpers::sha256_text_hex(canonical);
}

// The key order comes from nlohmann::json itself, which keeps object members in a sorted map;
// switching to ordered_json would lose it. The indent of -1 gives the compact form, and non-ASCII
// text stays as UTF-8 instead of being escaped.
std::string sorted_json(const nlohmann::json& value) {
    // Texts reach here from checked JSON input or checked columns; a broken byte is replaced
    // rather than failing a write that is otherwise sound.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Opens no transaction of its own, so the row belongs to whichever one the caller holds on this
// connection. The entity id is bound as text.
void insert_audit(db::Connection& conn, std::optional<std::int64_t> user_id,
                  std::string_view action, std::string_view entity, std::int64_t entity_id,
                  const nlohmann::json& details, const std::string& now) {
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            user_id, action, entity, std::to_string(entity_id), sorted_json(details), now);
}

// The row starts with no retries, and the single time given fills both created_at and updated_at
// through the repeated ?4. As with insert_audit, the transaction is the caller's.
void insert_outbox(db::Connection& conn, std::string_view external_id, std::string_view action,
                   const nlohmann::json& payload, const std::string& now) {
    db::run(conn,
            "INSERT INTO cloud_sync_outbox (entity_type, entity_id, action, payload_json, "
            "status, retry_count, created_at, updated_at) "
            "VALUES ('ORDER', ?1, ?2, ?3, 'PENDING', 0, ?4, ?4)",
            external_id, action, sorted_json(payload), now);
}

}  // namespace orders::detail
