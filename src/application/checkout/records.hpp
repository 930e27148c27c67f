#pragma once
// The cart as the counter sends it (lines with their options and notes, the manual discount,
// the sale extras), the priced cart it gets back, and one line of a recorded sale. The
// repricing and the sale take the same input records.
//
// Each lists its fields once: the JSON keys, their order, and the positional array form of
// the argument records; every key of a result is written, an absent value as null.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/promotions/records.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace checkout {

using core::defaulted_field;
using core::field;
using core::to_json;

// One chosen modifier option; other keys the screen sends (its group) are ignored.
struct CartModifierChoiceDto {
    std::int64_t option_id = 0;

    static constexpr auto fields =
        std::tuple{field("optionId", &CartModifierChoiceDto::option_id, bounds::kLookedUpId)};
};

struct CartItemInputDto {
    std::int64_t product_id = 0;
    std::uint32_t quantity = 0;
    std::vector<CartModifierChoiceDto> modifiers{};  // in the order chosen
    std::optional<std::string> note{};
    std::optional<std::int64_t> gift_promotion_id{};  // the gift offer the line was added under

    static constexpr auto fields = std::tuple{
        field("productId", &CartItemInputDto::product_id, bounds::kLookedUpId),
        field("quantity", &CartItemInputDto::quantity, bounds::kLineQuantity),
        field("modifiers", &CartItemInputDto::modifiers),
        field("note", &CartItemInputDto::note, bounds::kNote),
        field("giftPromotionId", &CartItemInputDto::gift_promotion_id, bounds::kLookedUpId)};
};

struct RecalculateCartDto {
    std::vector<CartItemInputDto> items{};
    std::optional<std::int64_t> discount_cents{};  // the manual discount; nothing is 0

    static constexpr auto fields = std::tuple{
        field("items", &RecalculateCartDto::items),
        field("discountCents", &RecalculateCartDto::discount_cents, bounds::kAmountCents)};
};

// The customer, the coupon as typed and the reward request. Written back (compact, in this key
// order) it is the extras' part of a sale's request hash.
struct SaleExtrasDto {
    std::optional<std::int64_t> customer_id{};
    std::optional<std::string> coupon_code{};
    bool redeem_reward = false;  // may be left out, not sent as null

    static constexpr auto fields =
        std::tuple{field("customerId", &SaleExtrasDto::customer_id, bounds::kLookedUpId),
                   field("couponCode", &SaleExtrasDto::coupon_code, bounds::kName),
                   defaulted_field("redeemReward", &SaleExtrasDto::redeem_reward)};
};

struct CartLineDto {
    std::int64_t product_id = 0;
    std::string product_name{};
    std::uint32_t quantity = 0;
    std::int64_t base_unit_price_cents = 0;
    std::int64_t modifiers_total_cents = 0;
    std::int64_t effective_unit_price_cents = 0;
    std::int64_t line_total_cents = 0;
    std::string modifiers_summary{};
    std::optional<std::string> note{};
    std::optional<std::int64_t> gift_promotion_id{};
    std::int64_t promo_discount_cents = 0;

    static constexpr auto fields =
        std::tuple{field("productId", &CartLineDto::product_id),
                   field("productName", &CartLineDto::product_name),
                   field("quantity", &CartLineDto::quantity),
                   field("baseUnitPriceCents", &CartLineDto::base_unit_price_cents),
                   field("modifiersTotalCents", &CartLineDto::modifiers_total_cents),
                   field("effectiveUnitPriceCents", &CartLineDto::effective_unit_price_cents),
                   field("lineTotalCents", &CartLineDto::line_total_cents),
                   field("modifiersSummary", &CartLineDto::modifiers_summary),
                   field("note", &CartLineDto::note),
                   field("giftPromotionId", &CartLineDto::gift_promotion_id),
                   field("promoDiscountCents", &CartLineDto::promo_discount_cents)};
};

struct CartDto {
    std::vector<CartLineDto> lines{};
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;  // manual + promotion + loyalty
    std::int64_t grand_total_cents = 0;
    std::int64_t manual_discount_cents = 0;
    std::int64_t promo_discount_cents = 0;
    std::int64_t loyalty_discount_cents = 0;
    std::vector<promotions::AppliedPromotionDto> applied_promotions{};
    std::optional<std::string> coupon_message{};
    bool coupon_applied = false;
    std::int64_t stamps_earned = 0;
    std::int64_t stamps_redeemed = 0;

    static constexpr auto fields =
        std::tuple{field("lines", &CartDto::lines),
                   field("subtotalCents", &CartDto::subtotal_cents),
                   field("discountCents", &CartDto::discount_cents),
                   field("grandTotalCents", &CartDto::grand_total_cents),
                   field("manualDiscountCents", &CartDto::manual_discount_cents),
                   field("promoDiscountCents", &CartDto::promo_discount_cents),
                   field("loyaltyDiscountCents", &CartDto::loyalty_discount_cents),
                   field("appliedPromotions", &CartDto::applied_promotions),
                   field("couponMessage", &CartDto::coupon_message),
                   field("couponApplied", &CartDto::coupon_applied),
                   field("stampsEarned", &CartDto::stamps_earned),
                   field("stampsRedeemed", &CartDto::stamps_redeemed)};
};

// One line of a recorded sale, in its result and in the order details.
struct OrderItemDto {
    std::int64_t product_id = 0;
    std::string product_name{};
    std::int64_t unit_price_cents = 0;  // with the options
    std::uint32_t quantity = 0;
    std::optional<std::string> modifiers_summary{};
    std::int64_t line_total_cents = 0;
    std::optional<std::string> note{};

    static constexpr auto fields =
        std::tuple{field("productId", &OrderItemDto::product_id),
                   field("productName", &OrderItemDto::product_name),
                   field("unitPriceCents", &OrderItemDto::unit_price_cents),
                   field("quantity", &OrderItemDto::quantity),
                   field("modifiersSummary", &OrderItemDto::modifiers_summary),
                   field("lineTotalCents", &OrderItemDto::line_total_cents),
                   field("note", &OrderItemDto::note)};
};

}  // namespace checkout
