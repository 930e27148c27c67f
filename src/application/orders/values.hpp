/*
 * Turns the enumerations of orders and tables into the texts the database holds and back, and
 * derives a table's status from its open orders. Each enumeration has a specialization of
 * detail::Texts whose array positions are the enumerators' numeric values; text() indexes that
 * array and parse() searches it, so the two undo each other. Results depend on the arguments
 * alone. An enumerator and its text must be added, removed or moved together.
 */
#pragma once
// The value sets of an order and a table as the database stores them: upper-case texts,
// matched exactly (letter case included, no trimming). Each enumeration follows its texts'
// order.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orders {

enum class OrderType { Counter, DineIn, Pickup, Delivery };
enum class OrderChannel { Counter, TableQr, Online };
enum class OrderStatus { Pending, Accepted, Preparing, Ready, Completed, Cancelled, Rejected };
enum class PaymentMethod { Cash, CreditCard, BankTransfer, Instapay, Wallet, OnlinePaid, Balance };
enum class PaymentStatus {
    Pending,
    Submitted,
    VerificationRequired,
    Verified,
    Paid,
    Failed,
    Refunded,
    PartiallyRefunded
};
enum class TableStatus { Available, Ordering, Active, Preparing, Ready };

namespace detail {

// Declared without a body, so text() or parse() on an enumeration that has no specialization fails
// to compile.
template <class E>
struct Texts;
template <>
struct Texts<OrderType> {
    // The size must equal the number of enumerators. One text too many does not compile, but one
    // too few leaves an empty view at the end, which parse() would match to an empty text.
    static constexpr std::array<std::string_view, 4> v{"COUNTER", "DINE_IN", "PICKUP", "DELIVERY"};
};
template <>
struct Texts<OrderChannel> {
    static constexpr std::array<std::string_view, 3> v{"COUNTER", "TABLE_QR", "ONLINE"};
};
template <>
struct Texts<OrderStatus> {
    static constexpr std::array<std::string_view, 7> v{
        "PENDING", "ACCEPTED", "PREPARING", "READY", "COMPLETED", "CANCELLED", "REJECTED"};
};
template <>
struct Texts<PaymentMethod> {
    static constexpr std::array<std::string_view, 7> v{
        "CASH", "CREDIT_CARD", "BANK_TRANSFER", "INSTAPAY", "WALLET", "ONLINE_PAID", "BALANCE"};
};
template <>
struct Texts<PaymentStatus> {
    static constexpr std::array<std::string_view, 8> v{
        "PENDING", "SUBMITTED", "VERIFICATION_REQUIRED", "VERIFIED", "PAID",
        "FAILED",  "REFUNDED",  "PARTIALLY_REFUNDED"};
};
template <>
struct Texts<TableStatus> {
    static constexpr std::array<std::string_view, 5> v{"AVAILABLE", "ORDERING", "ACTIVE",
                                                       "PREPARING", "READY"};
};

}  // namespace detail

template <class E>
constexpr std::string_view text(E value) {
    // The index is not range-checked, so the value must be a listed enumerator: OrderType::Pickup
    // is 2 and gives "PICKUP".
    return detail::Texts<E>::v[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::optional<E> parse(std::string_view t) {
    const auto& texts = detail::Texts<E>::v;
    // The position found is the enumerator: "READY" is at 3 among the order statuses and at 4
    // among the table statuses. An unknown text runs through the loop to nullopt.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == t) return static_cast<E>(i);
    return std::nullopt;
}

inline std::optional<OrderStatus> parse_order_status(std::string_view t) {
    return parse<OrderStatus>(t);
}
inline std::optional<PaymentStatus> parse_payment_status(std::string_view t) {
    return parse<PaymentStatus>(t);
}
inline std::optional<PaymentMethod> parse_payment_method(std::string_view t) {
    return parse<PaymentMethod>(t);
}

// PENDING, ACCEPTED, PREPARING and READY: the statuses of an order still in the inbox.
constexpr bool is_open(OrderStatus s) {
    return s == OrderStatus::Pending || s == OrderStatus::Accepted || s == OrderStatus::Preparing ||
           s == OrderStatus::Ready;
}

// A table's status from its open orders: PREPARING before READY before ACTIVE; nothing when
// none is open.
template <class Range>
constexpr std::optional<TableStatus> status_of_open_orders(const Range& statuses) {
    // The whole range is read before deciding, so its order does not matter: Ready, Accepted,
    // Preparing gives Preparing. Completed, Cancelled and Rejected set no flag, so a range of only
    // those ends like an empty one.
    bool preparing = false, ready = false, active = false;
    for (OrderStatus s : statuses) {
        preparing |= s == OrderStatus::Preparing;
        ready |= s == OrderStatus::Ready;
        active |= s == OrderStatus::Pending || s == OrderStatus::Accepted;
    }
    if (preparing) return TableStatus::Preparing;
    if (ready) return TableStatus::Ready;
    if (active) return TableStatus::Active;
    return std::nullopt;
}

}  // namespace orders
