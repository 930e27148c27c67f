/*
 * Builds the online menu from the database and sends it to the platform. The snapshot is read in
 * one pass under the database hold, category by category, and its hash is compared with the one
 * kept on the connection row, which decides whether anything is sent. The network call runs
 * between two separate database holds: the first reads the stored hash and the menu, the second
 * records the answered hash, the time and the skipped items. A failed call or a refused answer
 * throws before that second step, so the stored hash stays as it was and a later unforced push
 * compares against it again.
 */
#include "application/connector/catalog.hpp"

#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "application/common/helpers.hpp"
#include "application/connector/texts.hpp"
#include "application/connector/worker.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace integration {

namespace {

// Runs in two passes: the groups linked to the product first, then the options of each group,
// filled in place through the reference. Both queries order by id, because the order of the lists
// ends up in the hashed text.
std::vector<OnlineModifierGroupDto> modifier_groups(db::Connection& conn, std::int64_t product) {
    std::vector<OnlineModifierGroupDto> groups;
    {
        auto st = conn.cached(
            "SELECT mg.id, mg.name, mg.is_required, mg.allow_multiple FROM "
            "product_modifier_links pml JOIN modifier_groups mg ON pml.group_id = mg.id "
            "WHERE pml.product_id = ?1 ORDER BY mg.id ASC");
        st.bind_all(product);
        while (st.step())
            groups.push_back({db::column_int64(st, 0),
                              db::column_text(st, 1),
                              db::column_int64(st, 2) == 1,
                              db::column_int64(st, 3) == 1,
                              {}});
    }
    for (auto& group : groups) {
        auto st = conn.cached(
            "SELECT id, name, price_delta_cents FROM modifier_options WHERE group_id = ?1 "
            "ORDER BY id ASC");
        st.bind_all(group.id);
        while (st.step())
            group.options.push_back(
                {db::column_int64(st, 0), db::column_text(st, 1), db::column_int64(st, 2), true});
    }
    return groups;
}

}  // namespace

OnlineCatalogDto build_online_catalog(db::Connection& conn) {
    OnlineCatalogDto catalog;
    // Kept outside the categories on purpose: a time inside them would change the hash at every
    // build.
    catalog.generated_at = time_text::now_utc_rfc3339();
    {
        auto st = conn.cached(
            "SELECT id, name, sort_order FROM categories WHERE is_active = 1 AND "
            "is_available_online = 1 ORDER BY sort_order ASC, name ASC");
        while (st.step())
            catalog.categories.push_back(
                {db::column_int64(st, 0), db::column_text(st, 1), db::column_int64(st, 2), {}});
    }
    for (auto& category : catalog.categories) {
        // Holds the two columns that decide availability but are not part of the product sent out.
        struct Row {
            OnlineProductDto product;
            bool tracked = false;
            std::int64_t stock = 0;
        };
        // The rows are gathered first, so the product query has ended before the recipe and
        // modifier queries run for each of them.
        std::vector<Row> rows;
        {
            auto st = conn.cached(
                "SELECT id, name, selling_price_cents, stock, track_inventory, "
                "online_description, online_image_url FROM products WHERE category_id = ?1 AND "
                "is_active = 1 AND is_available_online = 1 ORDER BY name ASC");
            st.bind_all(category.id);
            while (st.step()) {
                Row row;
                row.product.id = db::column_int64(st, 0);
                row.product.category_id = category.id;
                row.product.name = db::column_text(st, 1);
                row.product.selling_price_cents = db::column_int64(st, 2);
                row.stock = db::column_int64(st, 3);
                row.tracked = db::column_int64(st, 4) == 1;
                row.product.online_description = db::column_opt_text(st, 5);
                row.product.online_image_url = db::column_opt_text(st, 6);
                rows.push_back(std::move(row));
            }
        }
        for (auto& row : rows) {
            // Only an active recipe counts; EXISTS yields 1 or 0 however many recipe rows there
            // are.
            const bool recipe =
                db::query_value<std::int64_t>(conn,
                                              "SELECT EXISTS(SELECT 1 FROM product_recipes WHERE "
                                              "product_id = ?1 AND is_active = 1)",
                                              row.product.id)
                    .value_or(0) == 1;
            // Stock matters only for a tracked product without an active recipe. Tracked with
            // stock 0 and no recipe is out of stock; the same product with a recipe, or untracked,
            // is in stock, even when the stock is negative.
            row.product.is_in_stock = !row.tracked || recipe || row.stock > 0;
            row.product.modifier_groups = modifier_groups(conn, row.product.id);
            category.products.push_back(std::move(row.product));
            ++catalog.total_products;
        }
    }
    // Categories without products stay in the list and are counted too.
    catalog.total_categories = catalog.categories.size();
    // Must come after the loop has filled every category, since the products are hashed as part of
    // them.
    catalog.version_hash = helpers::sha256_text_hex(connector_json::write(catalog.categories));
    return catalog;
}

}  // namespace integration

namespace connector::worker {

namespace {

std::mutex catalog_mutex;

struct CatalogRequest {
    integration::OnlineCatalogDto catalog;
    static constexpr std::string_view record_name = "PushCatalogRequestDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("catalog", "", &CatalogRequest::catalog)};
};

}  // namespace

std::string json_sha256_hex(const nlohmann::json& value) {
    std::string text;
    try {
        // With its default settings dump throws on text that is not UTF-8, which is turned into
        // the application's own error here.
        text = value.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
    return helpers::sha256_text_hex(text);
}

integration::CatalogSyncResultDto push_catalog(const integration::WithDb& with_db,
                                               transport::ConnectorTransport& transport,
                                               platform::SecretStore& vault, bool force) {
    // Held to the end of the function, network call included, so a waiting push reads the hash the
    // previous one stored and can find nothing left to send.
    std::lock_guard serial(catalog_mutex);
    integration::CatalogSyncResultDto result;
    auto access = integration::load_connector_access(
        with_db, vault, "Missing access token in OS credential vault during catalog push");
    // An unpaired desk is no error: the result says nothing was pushed.
    if (!access) return result;
    std::optional<std::string> stored;
    CatalogRequest request;
    with_db([&](db::Connection& conn) {
        stored = db::query_value<std::string>(
            conn, "SELECT last_catalog_hash FROM integration_connection WHERE id = 1");
        request.catalog = integration::build_online_catalog(conn);
    });
    // The stored value is the hash the platform answered, not the one computed here, so an
    // unforced push is skipped only when the two agree.
    if (!force && stored && *stored == request.catalog.version_hash) return result;
    // Written once, before the call, so every attempt sends the same text.
    const std::string body = connector_json::write(request);

    // The callback takes the address and token from its argument, not from the access loaded
    // above, so it uses whatever credentials it is handed.
    auto answer = send_with_refresh(
        transport, vault, "catalog push", with_db, *access, [&](const ConnectorAccess& a) {
            return transport.push_catalog(a.api_base_url, a.access_token, body);
        });
    // The connection state is updated first, then the same error goes on to the caller.
    if (!answer) {
        integration::handle_transport_error(with_db, vault, *access, answer.error(),
                                            "Catalog push");
        throw answer.error();
    }
    // The version and the skipped list are stored as answered: one past its bound stores none.
    if (auto fault = connector_json::wire_bound_fault(*answer))
        throw core::AppError::ConnectorNetwork(core::texts::connector::kCatalogAnswerRefused,
                                               fault->fmt());
    with_db([&](db::Connection& conn) {
        const std::string now = time_text::now_utc_rfc3339();
        // Stays empty when nothing was skipped, which clears the list left by an earlier push.
        std::optional<std::string> skipped;
        if (!answer->skipped.empty())
            skipped = connector_json::serialize_skipped_items(answer->skipped);
        db::run(conn,
                "UPDATE integration_connection SET last_catalog_hash = ?1, "
                "last_catalog_synced_at = ?2, updated_at = ?2, last_catalog_skipped_json = ?3 "
                "WHERE id = 1",
                answer->version_hash, now, skipped);
    });
    result.pushed = true;
    // The items are moved out only now, after the update above has serialized them.
    for (auto& item : answer->skipped)
        result.skipped.push_back(integration::SkippedItem{std::move(item)});
    return result;
}

bool sync_catalog(transport::ConnectorTransport& transport, platform::SecretStore& vault,
                  const integration::WithDb& with_db, bool force) {
    return push_catalog(with_db, transport, vault, force).pushed;
}

}  // namespace connector::worker
