#include "commands/catalog.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "application/catalog/categories.hpp"
#include "application/catalog/listing.hpp"
#include "application/catalog/modifier_links.hpp"
#include "application/catalog/modifiers.hpp"
#include "application/catalog/products.hpp"
#include "commands/framework/blocking_runner.hpp"
#include "commands/framework/frame.hpp"
#include "commands/framework/guards.hpp"

namespace commands::catalog {

namespace {

namespace svc = ::catalog;
using app::Call;
using db::Connection;
using User = auth::SessionUser;

// Read commands check the session in the task; the body then only reads.
template <class T, class F>
void read_after_guard(Call& call, const std::string& token, F service) {
    if (auto user = commands::require_session(call.state(), token); !user) {
        call.answer(envelope::CommandResponse<T>::fail(std::move(user.error())));
        return;
    }
    app::run_unchecked(call, std::move(service));
}

std::string token_of(Call& call) { return call.args().required<std::string>("sessionToken"); }

// ---- categories ----

void list_categories(Call& call) {
    const auto token = token_of(call);
    const bool active_only = call.args().required<bool>("activeOnly");
    read_after_guard<std::vector<svc::CategoryDto>>(call, token, [active_only](Connection& c) {
        return svc::list_categories(c, active_only);
    });
}

void create_category(Call& call) {
    auto token = token_of(call);
    auto input = call.args().required<svc::CreateCategoryDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](Connection& c, const User& u) {
                              return svc::create_category(c, input, u);
                          });
}

void update_category(Call& call) {
    auto token = token_of(call);
    auto input = call.args().required<svc::UpdateCategoryDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](Connection& c, const User& u) {
                              svc::update_category(c, input, u);
                          });
}

void delete_category(Call& call) {
    auto token = token_of(call);
    const auto id = call.args().required<std::int64_t>("id");
    app::run_with_session(call, std::move(token), [id](Connection& c, const User& u) {
        svc::delete_category(c, id, u);
    });
}

// ---- products ----

void list_products(Call& call) {
    const auto token = token_of(call);
    const auto category_id = call.args().optional<std::int64_t>("categoryId");
    const bool active_only = call.args().required<bool>("activeOnly");
    read_after_guard<std::vector<svc::ProductDto>>(
        call, token, [category_id, active_only](Connection& c) {
            return svc::list_products(c, category_id, active_only);
        });
}

void search_products(Call& call) {
    const auto token = token_of(call);
    auto query = call.args().required<std::string>("query");
    read_after_guard<std::vector<svc::ProductDto>>(
        call, token,
        [query = std::move(query)](Connection& c) { return svc::search_products(c, query); });
}

void create_product(Call& call) {
    auto token = token_of(call);
    auto input = call.args().required<svc::CreateProductDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](Connection& c, const User& u) {
                              return svc::create_product(c, input, u);
                          });
}

void update_product(Call& call) {
    auto token = token_of(call);
    auto input = call.args().required<svc::UpdateProductDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](Connection& c, const User& u) {
                              svc::update_product(c, input, u);
                          });
}

void set_product_active(Call& call) {
    auto token = token_of(call);
    const auto product_id = call.args().required<std::int64_t>("productId");
    const bool is_active = call.args().required<bool>("isActive");
    app::run_with_session(call, std::move(token),
                          [product_id, is_active](Connection& c, const User& u) {
                              svc::set_product_active(c, product_id, is_active, u);
                          });
}

// ---- modifiers ----

void create_modifier_group(Call& call) {
    auto token = token_of(call);
    auto input = call.args().required<svc::CreateModifierGroupDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](Connection& c, const User& u) {
                              return svc::create_modifier_group(c, input, u);
                          });
}

void create_modifier_option(Call& call) {
    auto token = token_of(call);
    auto input = call.args().required<svc::CreateModifierOptionDto>("input");
    app::run_with_session(call, std::move(token),
                          [input = std::move(input)](Connection& c, const User& u) {
                              return svc::create_modifier_option(c, input, u);
                          });
}

void update_modifier_option(Call& call) {
    auto token = token_of(call);
    const auto option_id = call.args().required<std::int64_t>("optionId");
    auto name = call.args().required<std::string>("name");
    const auto price = call.args().required<std::int64_t>("priceDeltaCents");
    app::run_blocking_command(call, std::move(token),
                              [option_id, name = std::move(name), price](Connection& c,
                                                                         const User& u) {
                                  svc::update_modifier_option(c, option_id, name, price, u);
                              });
}

void delete_modifier_option(Call& call) {
    auto token = token_of(call);
    const auto option_id = call.args().required<std::int64_t>("optionId");
    app::run_blocking_command(call, std::move(token), [option_id](Connection& c, const User& u) {
        svc::delete_modifier_option(c, option_id, u);
    });
}

// ---- links ----

void link_product_modifier(Call& call) {
    auto token = token_of(call);
    const auto input = call.args().required<svc::LinkProductModifierDto>("input");
    app::run_with_session(call, std::move(token), [input](Connection& c, const User& u) {
        svc::link_product_modifier(c, input.product_id, input.group_id, u);
    });
}

void unlink_product_modifier(Call& call) {
    auto token = token_of(call);
    const auto product_id = call.args().required<std::int64_t>("productId");
    const auto group_id = call.args().required<std::int64_t>("groupId");
    app::run_blocking_command(call, std::move(token),
                              [product_id, group_id](Connection& c, const User& u) {
                                  svc::unlink_product_modifier(c, product_id, group_id, u);
                              });
}

void get_product_modifiers(Call& call) {
    const auto token = token_of(call);
    const auto product_id = call.args().required<std::int64_t>("productId");
    read_after_guard<std::vector<svc::ModifierGroupDto>>(
        call, token, [product_id](Connection& c) { return svc::get_product_modifiers(c, product_id); });
}

using app::CallerCheck;
using app::Runs;

constexpr std::array<app::CommandRow, 16> kRows{{
    {"list_categories", CallerCheck::handler, {"CATEGORY_LIST_ERROR"}, Runs::blocking,
     &list_categories},
    {"create_category", CallerCheck::body, {"CATEGORY_CREATE_ERROR"}, Runs::blocking,
     &create_category},
    {"update_category", CallerCheck::body, {"CATEGORY_UPDATE_ERROR"}, Runs::blocking,
     &update_category},
    {"delete_category", CallerCheck::body, {"CATEGORY_DELETE_ERROR"}, Runs::blocking,
     &delete_category},
    {"list_products", CallerCheck::handler, {"PRODUCT_LIST_ERROR"}, Runs::blocking,
     &list_products},
    {"search_products", CallerCheck::handler, {"PRODUCT_SEARCH_ERROR"}, Runs::blocking,
     &search_products},
    {"create_product", CallerCheck::body, {"PRODUCT_CREATE_ERROR"}, Runs::blocking,
     &create_product},
    {"update_product", CallerCheck::body, {"PRODUCT_UPDATE_ERROR"}, Runs::blocking,
     &update_product},
    {"set_product_active", CallerCheck::body, {"PRODUCT_SET_ACTIVE_ERROR"}, Runs::blocking,
     &set_product_active},
    {"get_product_modifiers", CallerCheck::handler, {"MODIFIER_GET_ERROR"}, Runs::blocking,
     &get_product_modifiers},
    {"create_modifier_group", CallerCheck::body, {"MODIFIER_GROUP_CREATE_ERROR"},
     Runs::blocking, &create_modifier_group},
    {"create_modifier_option", CallerCheck::body, {"MODIFIER_OPTION_CREATE_ERROR"},
     Runs::blocking, &create_modifier_option},
    {"unlink_product_modifier", CallerCheck::body, {"HR_ERROR"}, Runs::blocking,
     &unlink_product_modifier},
    {"update_modifier_option", CallerCheck::body, {"HR_ERROR"}, Runs::blocking,
     &update_modifier_option},
    {"delete_modifier_option", CallerCheck::body, {"HR_ERROR"}, Runs::blocking,
     &delete_modifier_option},
    {"link_product_modifier", CallerCheck::body, {"MODIFIER_LINK_ERROR"}, Runs::blocking,
     &link_product_modifier},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::catalog
