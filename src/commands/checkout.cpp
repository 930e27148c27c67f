/*
 * Prices a cart, completes a sale and suggests add-ons. Each function reads its arguments from the
 * Call and returns a lambda that owns them and calls the service with the connection. Only the
 * sale's lambda receives the signed-in user, since the sale and the record of a failed one both
 * need it.
 */
#include "commands/checkout.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/checkout/pricing.hpp"
#include "application/checkout/records.hpp"
#include "application/checkout/sale_reads.hpp"
#include "application/checkout/sale_records.hpp"
#include "application/checkout/sale_service.hpp"
#include "application/upsell/suggestions.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::checkout {

namespace {

namespace svc = ::checkout;
using app::Call;
using db::Connection;

// Pricing does not depend on who asks: any signed-in role may price a cart.
auto recalculate_cart(Call& call) {
    auto request = call.args().required<svc::RecalculateCartDto>("request");
    // Absent extras become a default-constructed object, so the service always gets a value.
    // `complete_sale` does the same, which keeps the price shown and the price charged on equal
    // input.
    auto extras = call.args().optional<svc::SaleExtrasDto>("extras").value_or(svc::SaleExtrasDto{});
    return [request = std::move(request), extras = std::move(extras)](Connection& c) {
        return svc::recalculate_cart(c, request, extras, false);
    };
}

// Every signed-in role sells. A refused sale leaves its audit row before the answer is built.
auto complete_sale(Call& call) {
    auto request = call.args().required<svc::CheckoutRequestDto>("request");
    auto extras = call.args().optional<svc::SaleExtrasDto>("extras").value_or(svc::SaleExtrasDto{});
    return [request = std::move(request), extras = std::move(extras)](
               Connection& c, const ::auth::SessionUser& user) {
        try {
            return svc::complete_sale(c, user, extras, request);
        } catch (const core::AppError& e) {
            // `request` must still be whole here for the record, so it is not moved into the sale.
            // Only an AppError leaves this record; other exceptions pass straight through.
            svc::record_failed_checkout(c, user, request, e.fmt());
            // The bare `throw` passes on the same exception, so the caller sees the sale's own
            // error.
            throw;
        }
    };
}

auto suggest_addons(Call& call) {
    // The ids go on in the order received, duplicates included.
    auto ids = call.args().required<std::vector<std::int64_t>>("productIds", bounds::kLookedUpId);
    return [ids = std::move(ids)](Connection& c) { return upsell::suggest_addons(c, ids); };
}

constexpr std::array<app::CommandRow, 3> kRows{{
    {"recalculate_cart",
     app::CallerCheck::handler,
     {"CART_RECALC_ERROR"},
     app::Runs::blocking,
     app::handler<&recalculate_cart>},
    {"complete_sale",
     app::CallerCheck::body,
     {"CHECKOUT_ERROR"},
     app::Runs::blocking,
     app::handler<&complete_sale>},
    {"suggest_addons",
     app::CallerCheck::handler,
     {"UPSELL_ERROR"},
     app::Runs::blocking,
     app::handler<&suggest_addons>},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::checkout
