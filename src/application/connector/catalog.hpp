#pragma once
// The online menu: the snapshot of the active categories and products offered online, with
// stock availability and modifier groups, its content hash, and the push that sends it when
// it changed (or when forced) and keeps the items the platform skipped on the connection row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "application/connector/connection.hpp"
#include "core/fields.hpp"
#include "infrastructure/connector/wire.hpp"

namespace connector::transport {
class ConnectorTransport;
}

namespace integration {

using connector_json::Missing;

struct OnlineModifierOptionDto {
    std::int64_t id = 0;
    std::string name;
    std::int64_t price_delta_cents = 0;
    bool is_available = true;

    using D = OnlineModifierOptionDto;
    static constexpr std::string_view record_name = "OnlineModifierOptionDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("id", "", &D::id), connector_json::wire("name", "", &D::name),
        connector_json::wire("priceDeltaCents", "", &D::price_delta_cents),
        connector_json::wire("isAvailable", "", &D::is_available)};
};

struct OnlineModifierGroupDto {
    std::int64_t id = 0;
    std::string name;
    bool is_required = false;
    bool allow_multiple = false;
    std::vector<OnlineModifierOptionDto> options;

    using D = OnlineModifierGroupDto;
    static constexpr std::string_view record_name = "OnlineModifierGroupDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("id", "", &D::id), connector_json::wire("name", "", &D::name),
        connector_json::wire("isRequired", "", &D::is_required),
        connector_json::wire("allowMultiple", "", &D::allow_multiple),
        connector_json::wire("options", "", &D::options)};
};

struct OnlineProductDto {
    std::int64_t id = 0;
    std::int64_t category_id = 0;
    std::string name;
    std::int64_t selling_price_cents = 0;
    bool is_in_stock = false;
    std::optional<std::string> online_description;
    std::optional<std::string> online_image_url;
    std::vector<OnlineModifierGroupDto> modifier_groups;

    using D = OnlineProductDto;
    static constexpr std::string_view record_name = "OnlineProductDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("id", "", &D::id),
        connector_json::wire("categoryId", "", &D::category_id),
        connector_json::wire("name", "", &D::name),
        connector_json::wire("sellingPriceCents", "", &D::selling_price_cents),
        connector_json::wire("isInStock", "", &D::is_in_stock),
        connector_json::wire("onlineDescription", "", &D::online_description, Missing::absent),
        connector_json::wire("onlineImageUrl", "", &D::online_image_url, Missing::absent),
        connector_json::wire("modifierGroups", "", &D::modifier_groups)};
};

struct OnlineCategoryDto {
    std::int64_t id = 0;
    std::string name;
    std::int64_t sort_order = 0;
    std::vector<OnlineProductDto> products;

    using D = OnlineCategoryDto;
    static constexpr std::string_view record_name = "OnlineCategoryDto";
    static constexpr auto wire = std::tuple{connector_json::wire("id", "", &D::id),
                                            connector_json::wire("name", "", &D::name),
                                            connector_json::wire("sortOrder", "", &D::sort_order),
                                            connector_json::wire("products", "", &D::products)};
};

struct OnlineCatalogDto {
    std::string generated_at;
    std::string version_hash;
    std::uint64_t total_categories = 0;
    std::uint64_t total_products = 0;
    std::vector<OnlineCategoryDto> categories;

    using D = OnlineCatalogDto;
    static constexpr std::string_view record_name = "OnlineCatalogDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("generatedAt", "", &D::generated_at),
                   connector_json::wire("versionHash", "", &D::version_hash),
                   connector_json::wire("totalCategories", "", &D::total_categories),
                   connector_json::wire("totalProducts", "", &D::total_products),
                   connector_json::wire("categories", "", &D::categories)};
};

struct CatalogSyncResultDto {
    bool pushed = false;
    std::vector<SkippedItem> skipped;

    static constexpr auto fields = std::tuple{field("pushed", &CatalogSyncResultDto::pushed),
                                              field("skipped", &CatalogSyncResultDto::skipped)};
};

// The caller holds the database lock. The hash covers the categories' text alone, so two
// builds of an unchanged menu hash the same.
OnlineCatalogDto build_online_catalog(db::Connection& conn);

}  // namespace integration

namespace connector::worker {

// The SHA-256 hex of a JSON value's compact text (object members in key order). Throws
// AppError::Database when the value cannot be written (text that is not UTF-8).
std::string json_sha256_hex(const nlohmann::json& value);

// Pushes the snapshot when forced, when no hash is stored or when it differs from the stored
// one. Two pushes never run at once in the process: a command's waits for the worker's.
integration::CatalogSyncResultDto push_catalog(const integration::WithDb& with_db,
                                               transport::ConnectorTransport& transport,
                                               platform::SecretStore& vault, bool force);

// The worker's catalog step: an unforced push, telling only whether it pushed.
bool sync_catalog(transport::ConnectorTransport& transport, platform::SecretStore& vault,
                  const integration::WithDb& with_db, bool force);

}  // namespace connector::worker
