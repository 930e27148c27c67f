#pragma once
// The records of a counter sale: the request the counter sends (cart lines, manual discount,
// tenders, the total it showed and its idempotency key), the stored sale it gets back, and what
// the sale's transaction takes and answers.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/checkout/records.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace checkout {

// One tender; the payment change takes the same record.
struct PaymentInputDto {
    std::string payment_method{};
    std::int64_t amount_cents = 0;

    static constexpr auto fields =
        std::tuple{field("paymentMethod", &PaymentInputDto::payment_method, bounds::kFixedChoice),
                   field("amountCents", &PaymentInputDto::amount_cents, bounds::kAmountCents)};
};

struct CheckoutRequestDto {
    std::vector<CartItemInputDto> items{};
    std::optional<std::int64_t> discount_cents{};  // nothing is 0
    std::vector<PaymentInputDto> payments{};       // may be empty for a sale of 0
    std::optional<std::int64_t> expected_total_cents{};
    std::optional<std::string> client_request_id{};

    static constexpr auto fields = std::tuple{
        field("items", &CheckoutRequestDto::items),
        field("discountCents", &CheckoutRequestDto::discount_cents, bounds::kAmountCents),
        field("payments", &CheckoutRequestDto::payments),
        field("expectedTotalCents", &CheckoutRequestDto::expected_total_cents,
              bounds::kAmountCents),
        field("clientRequestId", &CheckoutRequestDto::client_request_id, bounds::kRequestKey)};
};

struct OrderPaymentDto {
    std::string payment_method{};
    std::int64_t amount_cents = 0;

    static constexpr auto fields =
        std::tuple{field("paymentMethod", &OrderPaymentDto::payment_method),
                   field("amountCents", &OrderPaymentDto::amount_cents)};
};

struct CheckoutResultDto {
    std::int64_t order_id = 0;
    std::string order_number{};
    std::int64_t shift_id = 0;    // 0 when the stored row has none
    std::int64_t cashier_id = 0;  // 0 when the stored row has none
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;  // manual + promotion + loyalty
    std::int64_t total_cents = 0;
    std::string created_at{};
    std::vector<OrderItemDto> items{};
    std::vector<OrderPaymentDto> payments{};
    std::optional<std::int64_t> shift_seq{};

    static constexpr auto fields =
        std::tuple{field("orderId", &CheckoutResultDto::order_id),
                   field("orderNumber", &CheckoutResultDto::order_number),
                   field("shiftId", &CheckoutResultDto::shift_id),
                   field("cashierId", &CheckoutResultDto::cashier_id),
                   field("subtotalCents", &CheckoutResultDto::subtotal_cents),
                   field("discountCents", &CheckoutResultDto::discount_cents),
                   field("totalCents", &CheckoutResultDto::total_cents),
                   field("createdAt", &CheckoutResultDto::created_at),
                   field("items", &CheckoutResultDto::items),
                   field("payments", &CheckoutResultDto::payments),
                   field("shiftSeq", &CheckoutResultDto::shift_seq)};
};

// What the sale's transaction is handed once the request has passed every check; borrowed for
// the call.
struct SaleTransactionInput {
    const std::vector<CartItemInputDto>& request_lines;
    const std::vector<PaymentInputDto>& tenders;
    std::optional<std::string> client_request_id{};
    std::optional<std::string> request_hash{};
    std::int64_t shift_id = 0;
    const auth::SessionUser& caller;
    const CartDto& cart;
    std::optional<std::int64_t> customer_id{};
    std::optional<std::string> customer_name{};
    std::optional<std::string> customer_phone{};
    double cashier_max_discount_percent = 15.0;  // recorded in the discount audit only
};

}  // namespace checkout
