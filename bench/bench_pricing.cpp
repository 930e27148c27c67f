/*
 * Times the pricing of one fixed 30-line cart, first as a whole command through the router and
 * then in parts. A single PricingRouter, built on first use, fills a database with a menu and
 * promotions, then keeps a session token, the cart as JSON and the same cart as a parsed request.
 * The router benchmark sends the JSON, while the service, pricing and promotion benchmarks call
 * the application code directly on the connection. They share the data and the coupon code, so
 * their times can be set against each other.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/checkout/pricing.hpp"
#include "application/promotions/engine.hpp"
#include "application/promotions/promotions.hpp"
#include "commands/checkout.hpp"
#include "commands/framework/args.hpp"
#include "core/time_text.hpp"
#include "guarded.hpp"
#include "support/router_harness.hpp"

namespace {

using nlohmann::json;

// The promotions name product ids up to 34, so this must stay at 34 or more for those products to
// exist.
constexpr int kProducts = 40;
constexpr int kCategories = 4;
// Kept below kProducts, so the cart has no two lines with the same product.
constexpr int kLines = 30;

// A counter's menu: 40 products in 4 categories, each with two linked groups of 3 options.
void fill_menu(db::Connection& conn) {
    // The rows are referred to below by the ids 1, 2, 3 and so on, which relies on the tables
    // being empty when this runs.
    db::Transaction tx(conn);
    for (int c = 1; c <= kCategories; ++c) {
        db::run(conn, "INSERT INTO categories (name) VALUES (?1)", fmt::format("قسم {}", c));
    }
    for (int g = 1; g <= 2; ++g) {
        db::run(conn, "INSERT INTO modifier_groups (name) VALUES (?1)",
                fmt::format("مجموعة {}", g));
        // Group 1 gets options 1 to 3 and group 2 options 4 to 6, with price changes of 0, 250 and
        // 500 cents in each; cart_items counts on these ids.
        for (int o = 0; o < 3; ++o) {
            db::run(conn,
                    "INSERT INTO modifier_options (group_id, name, price_delta_cents) "
                    "VALUES (?1, ?2, ?3)",
                    g, fmt::format("اختيار {}", o), o * 250);
        }
    }
    // Categories are dealt out in turn, ten products to each: product 1 goes to category 2 and
    // product 40 to category 1. Prices run from 1600 to 5500 cents.
    for (int p = 1; p <= kProducts; ++p) {
        db::run(conn,
                "INSERT INTO products (category_id, name, selling_price_cents, search_token) "
                "VALUES (?1, ?2, ?3, ?2)",
                1 + p % kCategories, fmt::format("صنف {}", p), 1500 + 100 * p);
        for (int g = 1; g <= 2; ++g) {
            db::run(conn,
                    "INSERT INTO product_modifier_links (product_id, group_id) VALUES (?1, ?2)", p,
                    g);
        }
    }
    tx.commit();
}

// 20 active promotions of every kind: 4 combos, 4 gifts (2 stacking), 8 automatic offers
// (half of them on a category) and 4 coupons.
void fill_promotions(db::Connection& conn, const auth::SessionUser& owner) {
    // Reads each promotion from JSON into the DTO that save_promotion takes, so the definitions
    // below use the argument names of that DTO.
    const auto save = [&](const json& j) {
        promotions::save_promotion(conn, app::ArgReader<promotions::SavePromotionDto>::read(j),
                                   owner);
    };
    // Combo i pairs products 1 + i and 11 + i, both of which are in the cart: combo 0 sells
    // products 1 and 11 together for 3000 cents.
    for (int i = 0; i < 4; ++i) {
        save({{"name", fmt::format("كومبو {}", i)},
              {"kind", "COMBO"},
              {"comboPriceCents", 3000 + 100 * i},
              {"items",
               {{{"productId", 1 + i}, {"quantity", 1}},
                {{"productId", 11 + i}, {"quantity", 1}}}}});
        save({{"name", fmt::format("هدية {}", i)},
              {"kind", "GIFT"},
              {"percent", 100},
              {"stacks", i % 2 == 0},
              {"items", {{{"productId", 21 + i}, {"quantity", 1}}}},
              {"giftItems", {{{"productId", 31 + i}, {"quantity", 1}}}}});
    }
    for (int i = 0; i < 8; ++i) {
        json j = {{"name", fmt::format("عرض {}", i)}};
        // Even offers take 5, 7, 9 and 11 percent; odd ones take 600, 800, 1000 and 1200 cents.
        if (i % 2 == 0) {
            j.update({{"kind", "PERCENT"}, {"percent", 5 + i}});
        } else {
            j.update({{"kind", "AMOUNT"}, {"amountCents", 500 + 100 * i}});
        }
        // Offers 4 to 7 get categories 1 to 4, one each; offers 0 to 3 carry no category.
        if (i >= 4) j["categoryId"] = 1 + i % kCategories;
        save(j);
    }
    for (int i = 0; i < 4; ++i) {
        save({{"name", fmt::format("كوبون {}", i)},
              {"kind", "PERCENT"},
              {"percent", 15 + i},
              {"couponCode", fmt::format("VIP{}", i)}});
    }
}

// 30 lines with 2 options each; the gift lines name their offers.
json cart_items(db::Connection& conn) {
    json items = json::array();
    for (int l = 0; l < kLines; ++l) {
        const int product = 1 + l % kProducts;
        json line = {{"productId", product},
                     {"quantity", 1 + l % 3},
                     {"modifiers", {{{"optionId", 1 + l % 3}}, {{"optionId", 4 + l % 3}}}},
                     {"note", l % 5 == 0 ? json("من غير سكر") : json(nullptr)}};
        if (product > 30 && product <= 34) {
            line["giftPromotionId"] =
                *db::query_value<std::int64_t>(conn, "SELECT id FROM promotions WHERE name = ?1",
                                               fmt::format("هدية {}", product - 31));
        }
        items.push_back(line);
    }
    return items;
}

struct PricingRouter : test_support::DbFile {
    PricingRouter() {
        // The order matters: promotions refer to the menu's products and categories, and
        // cart_items looks up promotions by name.
        fill_menu(*conn);
        fill_promotions(*conn, caller_with_screens(add_user("owner", "OWNER"), {}));
        token = session("CASHIER");
        items = cart_items(*conn);
        // Parsed from the same items the router benchmark sends, so both price an identical cart.
        request = app::ArgReader<checkout::RecalculateCartDto>::read({{"items", items}});
        // fill_promotions saves this coupon as VIP2, worth 17 percent. The router arguments and
        // BM_EvaluateCart repeat the code and must change with it.
        extras.coupon_code = "vip2";
    }

    std::string call(const json& args) {
        // A rejected or unsuccessful reply throws with its body, so a failing command cannot pass
        // for a fast one.
        auto r = router.call("recalculate_cart", args);
        if (r.rejected || !r.body.starts_with(R"({"success":true)"))
            throw std::runtime_error(r.body);
        // The body is a member of r, which a plain return would copy.
        return std::move(r.body);
    }

    // Initialised after the DbFile base, which supplies the path, and before the constructor body
    // fills the tables.
    test_support::FileRouter router{db_path(), [] {
                                        const auto rows = commands::checkout::rows();
                                        return std::vector<app::CommandRow>(rows.begin(),
                                                                            rows.end());
                                    }()};
    std::string token;
    json items;
    checkout::RecalculateCartDto request;
    checkout::SaleExtrasDto extras;
};

PricingRouter& shared() {
    // Each benchmark calls this before its loop, so the one-time setup stays out of the timings.
    static PricingRouter r;
    return r;
}

// The whole command as the counter calls it after every change.
void BM_RecalculateCartRouter(benchmark::State& state) {
    auto& r = shared();
    const json args = {{"sessionToken", r.token},
                       {"request", {{"items", r.items}}},
                       {"extras", {{"couponCode", "vip2"}}}};
    for (auto _ : state) benchmark::DoNotOptimize(r.call(args).size());
}
GUARDED_BENCHMARK(BM_RecalculateCartRouter)->Unit(benchmark::kMicrosecond);

// Breakdown 1: the router's own share (argument reading, session guard, blocking job,
// envelope), measured with a command whose body does nothing.
void BM_RouterFloor(benchmark::State& state) {
    auto& r = shared();
    const json args = {{"sessionToken", r.token}, {"productIds", json::array()}};
    for (auto _ : state) {
        auto reply = r.router.call("suggest_addons", args);
        benchmark::DoNotOptimize(reply.body.size());
    }
}
GUARDED_BENCHMARK(BM_RouterFloor)->Unit(benchmark::kMicrosecond);

// Breakdown 2: the service alone, pricing plus engine, on the connection.
void BM_RecalculateCartService(benchmark::State& state) {
    auto& r = shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(checkout::recalculate_cart(*r.conn, r.request, r.extras, false));
    }
}
GUARDED_BENCHMARK(BM_RecalculateCartService)->Unit(benchmark::kMicrosecond);

// Breakdowns 3 to 5 run inside one read transaction, as they do inside the service.

// Breakdown 3: the base pricing: one settings read, 30 product and 60 option reads.
void BM_PriceCart(benchmark::State& state) {
    auto& r = shared();
    // Opened once around the whole loop, so no iteration pays for starting or ending a
    // transaction.
    const db::ReadTransaction reads(*r.conn);
    for (auto _ : state) benchmark::DoNotOptimize(checkout::price_cart(*r.conn, r.request));
}
GUARDED_BENCHMARK(BM_PriceCart)->Unit(benchmark::kMicrosecond);

// Breakdown 4: loading the active promotions with their items.
void BM_QueryActivePromotions(benchmark::State& state) {
    auto& r = shared();
    const db::ReadTransaction reads(*r.conn);
    for (auto _ : state) benchmark::DoNotOptimize(promotions::query_promotions(*r.conn, true));
}
GUARDED_BENCHMARK(BM_QueryActivePromotions)->Unit(benchmark::kMicrosecond);

// Breakdown 5: the engine alone on the priced lines, each with the category the pricing read
// (its promotion load included).
void BM_EvaluateCart(benchmark::State& state) {
    auto& r = shared();
    // Pricing and the category lookups happen before the loop, leaving only evaluate_cart timed.
    const auto cart = checkout::price_cart(*r.conn, r.request);
    std::vector<promotions::PromotionLine> lines;
    for (const auto& l : cart.lines) {
        lines.push_back(
            {l.gift_promotion_id, l.product_id, l.effective_unit_price_cents, l.quantity,
             db::query_value<std::int64_t>(
                 *r.conn, "SELECT category_id FROM products WHERE id = ?1", l.product_id)});
    }
    promotions::CartExtras extras;
    extras.coupon_code = "vip2";
    // Taken once, so every iteration evaluates the promotions at the same moment.
    const auto now = time_text::now_local_date_time();
    const db::ReadTransaction reads(*r.conn);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            promotions::evaluate_cart(*r.conn, lines, cart.subtotal_cents, 0, extras, now, false));
    }
}
GUARDED_BENCHMARK(BM_EvaluateCart)->Unit(benchmark::kMicrosecond);

}  // namespace
