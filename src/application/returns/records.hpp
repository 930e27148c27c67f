/*
 * Holds the values that pass between the returns code and the screen, with no logic of its own. A
 * picked line goes in inside a ProcessReturnDto, a recorded one comes out inside a ReturnDto, and
 * a ReturnDetailsDto tells beforehand what an order still allows. The order line id ties them
 * together, since the returnable, the picked and the recorded line all carry it. The request
 * records also attach bounds to their plain members; the reply records carry none. Amounts are in
 * cents.
 */
#pragma once
// What the returns screen sends and gets back: the lines picked for a return, the recorded
// return, and an order's lines with what is still returnable. Each lists its fields once.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace returns {

using core::field;
using core::to_json;

// Names the order line as well as the product, because one product can stand on several lines of
// an order and each line is refunded from its own net total.
struct ReturnItemInputDto {
    std::int64_t order_item_id = 0;
    std::int64_t product_id = 0;
    std::uint32_t quantity = 0;

    // The quoted name is the outside one and is independent of the member's name, so renaming a
    // member changes nothing outside, while changing the text does.
    static constexpr auto fields =
        std::tuple{field("orderItemId", &ReturnItemInputDto::order_item_id, bounds::kLookedUpId),
                   field("productId", &ReturnItemInputDto::product_id, bounds::kLookedUpId),
                   field("quantity", &ReturnItemInputDto::quantity, bounds::kLineQuantity)};
};

// Carries no amount, cashier or shift: process_return takes the user as its own argument and finds
// that user's active shift, and the refund is worked out from the order's lines.
struct ProcessReturnDto {
    std::int64_t order_id = 0;
    std::vector<ReturnItemInputDto> items{};
    std::string refund_method{};
    std::string reason{};

    static constexpr auto fields =
        std::tuple{field("orderId", &ProcessReturnDto::order_id, bounds::kLookedUpId),
                   field("items", &ProcessReturnDto::items),
                   field("refundMethod", &ProcessReturnDto::refund_method, bounds::kFixedChoice),
                   field("reason", &ProcessReturnDto::reason, bounds::kNote)};
};

struct ReturnItemDto {
    std::int64_t id = 0;
    std::int64_t order_item_id = 0;
    std::int64_t product_id = 0;
    std::string product_name{};
    std::uint32_t quantity = 0;
    std::int64_t unit_price_cents = 0;
    // Kept beside the unit price because it need not be quantity times price: 2 units at 500 cents
    // on a line with a net total of 900 refund 900, not 1000.
    std::int64_t refund_total_cents = 0;

    static constexpr auto fields =
        std::tuple{field("id", &ReturnItemDto::id),
                   field("orderItemId", &ReturnItemDto::order_item_id),
                   field("productId", &ReturnItemDto::product_id),
                   field("productName", &ReturnItemDto::product_name),
                   field("quantity", &ReturnItemDto::quantity),
                   field("unitPriceCents", &ReturnItemDto::unit_price_cents),
                   field("refundTotalCents", &ReturnItemDto::refund_total_cents)};
};

struct ReturnDto {
    std::int64_t return_id = 0;
    std::int64_t order_id = 0;
    std::string order_number{};
    // The shift the return is booked on, which can differ from the shift of the sale.
    std::int64_t shift_id = 0;
    std::int64_t cashier_id = 0;
    std::int64_t total_refunded_cents = 0;
    std::string refund_method{};
    std::string reason{};
    std::string created_at{};
    std::vector<ReturnItemDto> items{};

    static constexpr auto fields =
        std::tuple{field("returnId", &ReturnDto::return_id),
                   field("orderId", &ReturnDto::order_id),
                   field("orderNumber", &ReturnDto::order_number),
                   field("shiftId", &ReturnDto::shift_id),
                   field("cashierId", &ReturnDto::cashier_id),
                   field("totalRefundedCents", &ReturnDto::total_refunded_cents),
                   field("refundMethod", &ReturnDto::refund_method),
                   field("reason", &ReturnDto::reason),
                   field("createdAt", &ReturnDto::created_at),
                   field("items", &ReturnDto::items)};
};

struct ReturnableItemDto {
    std::int64_t order_item_id = 0;
    std::int64_t product_id = 0;
    std::string product_name{};
    std::int64_t unit_price_cents = 0;
    std::uint32_t original_quantity = 0;
    std::uint32_t already_returned_quantity = 0;
    // Unsigned like the two counts above, so whoever fills it must not subtract past zero, which
    // would wrap to a huge number; 5 sold and 2 returned leave 3.
    std::uint32_t remaining_returnable_quantity = 0;

    static constexpr auto fields = std::tuple{
        field("orderItemId", &ReturnableItemDto::order_item_id),
        field("productId", &ReturnableItemDto::product_id),
        field("productName", &ReturnableItemDto::product_name),
        field("unitPriceCents", &ReturnableItemDto::unit_price_cents),
        field("originalQuantity", &ReturnableItemDto::original_quantity),
        field("alreadyReturnedQuantity", &ReturnableItemDto::already_returned_quantity),
        field("remainingReturnableQuantity", &ReturnableItemDto::remaining_returnable_quantity)};
};

struct ReturnDetailsDto {
    std::int64_t order_id = 0;
    std::string order_number{};
    // Optional, unlike the shift of a ReturnDto, so an order without a shift can be represented.
    std::optional<std::int64_t> shift_id{};
    std::string status{};  // the money state, not the preparation status
    std::vector<ReturnableItemDto> items{};

    static constexpr auto fields = std::tuple{field("orderId", &ReturnDetailsDto::order_id),
                                              field("orderNumber", &ReturnDetailsDto::order_number),
                                              field("shiftId", &ReturnDetailsDto::shift_id),
                                              field("status", &ReturnDetailsDto::status),
                                              field("items", &ReturnDetailsDto::items)};
};

}  // namespace returns
