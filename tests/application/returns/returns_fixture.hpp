/*
 * Sells and returns through the real services and looks up the order lines that link the two. A
 * test passes the order id from sell() to lines(), turns a line id into a request with item(), and
 * hands that to give_back(). The helpers keep no state of their own; they work on the connection
 * and the cashier of the sale fixture.
 */
#pragma once
// The returns tests start from the sale tests' counter and sell through the real sale, so that
// a return reads exactly what a sale writes.

#include <cstdint>
#include <string>
#include <vector>

#include "application/checkout/sale_fixture.hpp"
#include "application/checkout/sale_service.hpp"
#include "application/returns/process.hpp"
#include "application/returns/records.hpp"

namespace returns_test {

using returns::ProcessReturnDto;
using returns::ReturnItemInputDto;

// Everything here runs as the fixture's cashier unless give_back() is given another user.
class ReturnsDb : public sale_test::SaleDb {
protected:
    // A sale of the cashier; answers the order id.
    std::int64_t sell(std::vector<sale_test::CartItemInputDto> items,
                      std::vector<sale_test::PaymentInputDto> tenders,
                      const sale_test::SaleExtrasDto& extras = {},
                      std::optional<std::int64_t> discount = std::nullopt) {
        // Only the order id is kept; tests read the rest from the tables. `discount` is the manual
        // discount on the whole order.
        return checkout::complete_sale(
                   *conn, cashier, extras,
                   request(std::move(items), std::move(tenders), std::nullopt, discount))
            .order_id;
    }

    // The order's line ids, in order.
    std::vector<std::int64_t> lines(std::int64_t order_id) {
        // Sorted by id, so index 0 is the line written first and tests can pick lines by position.
        std::vector<std::int64_t> out;
        auto st = conn->prepare("SELECT id FROM order_items WHERE order_id = ?1 ORDER BY id");
        st.bind(1, order_id);
        while (st.step()) out.push_back(st.get_int(0));
        return out;
    }
    std::int64_t product_of(std::int64_t line) {
        return value("SELECT product_id FROM order_items WHERE id = " + std::to_string(line));
    }
    // The product is read from the line itself, so the two agree. A test of a mismatch has to
    // build the item by hand.
    ReturnItemInputDto item(std::int64_t line, std::uint32_t quantity) {
        return {.order_item_id = line, .product_id = product_of(line), .quantity = quantity};
    }

    returns::ReturnDto give_back(std::int64_t order_id, std::vector<ReturnItemInputDto> items,
                                 std::string method = "CASH",
                                 const auth::SessionUser* user = nullptr) {
        // The blanks around the reason are deliberate: the tests expect it stored without them. A
        // null `user` means the cashier.
        return returns::process_return(*conn, user ? *user : cashier,
                                       {.order_id = order_id,
                                        .items = std::move(items),
                                        .refund_method = std::move(method),
                                        .reason = "  مش عاجبه  "});
    }

    // The payment status comes first and the order's own status second, as in "PAID/PAID".
    std::string order_state(std::int64_t order_id) {
        const std::string id = std::to_string(order_id);
        return text("SELECT payment_status FROM orders WHERE id = " + id) + "/" +
               text("SELECT status FROM orders WHERE id = " + id);
    }
};

}  // namespace returns_test
