#include "commands/checkout.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "application/checkout/pricing.hpp"
#include "application/checkout/records.hpp"
#include "application/upsell/suggestions.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::checkout {

namespace {

namespace svc = ::checkout;
using app::Call;
using db::Connection;

// Pricing does not depend on who asks: any signed-in role may price a cart.
auto recalculate_cart(Call& call) {
    auto request = call.args().required<svc::RecalculateCartDto>("request");
    auto extras = call.args().optional<svc::SaleExtrasDto>("extras").value_or(svc::SaleExtrasDto{});
    return [request = std::move(request), extras = std::move(extras)](Connection& c) {
        return svc::recalculate_cart(c, request, extras, false);
    };
}

auto suggest_addons(Call& call) {
    auto ids = call.args().required<std::vector<std::int64_t>>("productIds");
    return [ids = std::move(ids)](Connection& c) { return upsell::suggest_addons(c, ids); };
}

constexpr std::array<app::CommandRow, 2> kRows{{
    {"recalculate_cart",
     app::CallerCheck::handler,
     {"CART_RECALC_ERROR"},
     app::Runs::blocking,
     app::handler<&recalculate_cart>},
    {"suggest_addons",
     app::CallerCheck::handler,
     {"UPSELL_ERROR"},
     app::Runs::blocking,
     app::handler<&suggest_addons>},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::checkout
