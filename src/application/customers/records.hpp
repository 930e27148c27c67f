#pragma once
// The records in which customers and the stamp card travel: to the counter and the customers
// screen as JSON, and to the sale, the cart pricing and the order details in process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace customers {

using core::field;
using core::kept_field;
using core::to_json;

// One customer with the figures computed at each read; none of them is stored.
struct CustomerDto {
    std::int64_t id = 0;
    std::string phone{};
    std::string name{};
    std::optional<std::string> notes{};
    std::int64_t visits = 0;  // COMPLETED orders only
    std::int64_t total_spent_cents = 0;
    std::optional<std::string> last_visit_at{};
    std::int64_t stamps = 0;        // shown also while the card is off
    std::int64_t reward_after = 0;  // 0 while the card is off
    bool reward_ready = false;
    std::string created_at{};
    std::int64_t balance_cents = 0;

    static constexpr auto fields =
        std::tuple{field("id", &CustomerDto::id),
                   field("phone", &CustomerDto::phone),
                   field("name", &CustomerDto::name),
                   field("notes", &CustomerDto::notes),
                   field("visits", &CustomerDto::visits),
                   field("totalSpentCents", &CustomerDto::total_spent_cents),
                   field("lastVisitAt", &CustomerDto::last_visit_at),
                   field("stamps", &CustomerDto::stamps),
                   field("rewardAfter", &CustomerDto::reward_after),
                   field("rewardReady", &CustomerDto::reward_ready),
                   field("createdAt", &CustomerDto::created_at),
                   field("balanceCents", &CustomerDto::balance_cents)};
};

// The stamp card: on or off, the stamps one free item costs, and the categories whose items
// earn stamps (none listed: every item).
struct LoyaltySettingsDto {
    bool enabled = false;
    std::int64_t reward_after = 9;
    std::vector<std::int64_t> category_ids{};

    static constexpr auto fields = std::tuple{
        field("enabled", &LoyaltySettingsDto::enabled),
        field("rewardAfter", &LoyaltySettingsDto::reward_after, bounds::kCount),
        field("categoryIds", &LoyaltySettingsDto::category_ids, bounds::kLoyaltyCategoryIds)};
};

// One completed order of a customer, as the customers screen's visit panel lists it.
struct CustomerVisitDto {
    std::int64_t order_id = 0;
    std::string order_number{};
    std::string created_at{};  // as stored
    std::int64_t total_cents = 0;
    std::string items{};            // "2 × Latte، 1 × Cake"
    std::int64_t stamps_delta = 0;  // the net of the order's stamp rows

    static constexpr auto fields =
        std::tuple{field("orderId", &CustomerVisitDto::order_id),
                   field("orderNumber", &CustomerVisitDto::order_number),
                   field("createdAt", &CustomerVisitDto::created_at),
                   field("totalCents", &CustomerVisitDto::total_cents),
                   field("items", &CustomerVisitDto::items),
                   field("stampsDelta", &CustomerVisitDto::stamps_delta)};
};

// One option of a favourite, with its current name and price.
struct FavoriteOptionDto {
    std::int64_t group_id = 0;
    std::int64_t option_id = 0;
    std::string name{};
    std::int64_t price_delta_cents = 0;

    static constexpr auto fields = std::tuple{
        field("groupId", &FavoriteOptionDto::group_id),
        field("optionId", &FavoriteOptionDto::option_id), field("name", &FavoriteOptionDto::name),
        field("priceDeltaCents", &FavoriteOptionDto::price_delta_cents)};
};

// A product with one combination of options that the customer keeps ordering.
struct FavoriteDto {
    std::int64_t product_id = 0;
    std::string product_name{};
    std::vector<FavoriteOptionDto> options{};  // those still offered, by option id
    std::string options_summary{};
    std::int64_t times = 0;  // distinct completed orders
    std::int64_t quantity = 0;
    std::string last_ordered_at{};  // as stored
    std::int64_t unit_price_cents = 0;

    static constexpr auto fields =
        std::tuple{field("productId", &FavoriteDto::product_id),
                   field("productName", &FavoriteDto::product_name),
                   field("options", &FavoriteDto::options),
                   field("optionsSummary", &FavoriteDto::options_summary),
                   field("times", &FavoriteDto::times),
                   field("quantity", &FavoriteDto::quantity),
                   field("lastOrderedAt", &FavoriteDto::last_ordered_at),
                   field("unitPriceCents", &FavoriteDto::unit_price_cents)};
};

// The counter's save and the edit, read from the commands' own arguments. The name and notes
// come back as the form found them, which the platform's orders or an older file may have
// stored beyond today's bounds: the service holds those against the stored customer (found by
// the normalised phone, or by id), so that such a customer can still be edited.
struct SaveCustomerDto {
    std::string phone{};
    std::string name{};
    std::optional<std::string> notes{};

    static constexpr auto fields =
        std::tuple{field("phone", &SaveCustomerDto::phone, bounds::kPhone),
                   kept_field("name", &SaveCustomerDto::name, bounds::kName, "name"),
                   kept_field("notes", &SaveCustomerDto::notes, bounds::kNote, "notes")};
    static constexpr std::string_view stored_in = "customers";
    static constexpr std::string_view stored_key = "phone";
};

struct UpdateCustomerDto {
    std::int64_t customer_id = 0;
    std::string name{};
    std::optional<std::string> notes{};

    static constexpr auto fields =
        std::tuple{field("customerId", &UpdateCustomerDto::customer_id, bounds::kLookedUpId),
                   kept_field("name", &UpdateCustomerDto::name, bounds::kCustomerName, "name"),
                   kept_field("notes", &UpdateCustomerDto::notes, bounds::kNote, "notes")};
    static constexpr std::string_view stored_in = "customers";
};

}  // namespace customers
