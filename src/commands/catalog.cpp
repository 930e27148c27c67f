/*
 * Turns the catalog commands into database work. Each function in the unnamed namespace reads its
 * arguments from the Call and returns a lambda that owns them by value, so the database step needs
 * nothing more from the Call. A lambda that takes a User passes it on to the service, which gets
 * the caller together with the input; one without a User only reads. The table at the end ties
 * each command name to its function, its error code and its session check, and `rows()` hands that
 * table out. The menu import is the one command with two steps, a parse and then the database
 * work.
 */
#include "commands/catalog.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/catalog/categories.hpp"
#include "application/catalog/listing.hpp"
#include "application/catalog/modifier_links.hpp"
#include "application/catalog/modifiers.hpp"
#include "application/catalog/products.hpp"
#include "application/catalog/records.hpp"
#include "application/menu_import/file.hpp"
#include "application/menu_import/import.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "commands/refusal_words.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::catalog {

namespace {

namespace svc = ::catalog;
using app::Call;
using db::Connection;
using User = auth::SessionUser;

// ---- categories ----

auto list_categories(Call& call) {
    // No default is chosen here: the caller has to say whether it wants the active categories
    // only, and the service gets the flag unchanged.
    const bool active_only = call.args().required<bool>("activeOnly");
    return [active_only](Connection& c) { return svc::list_categories(c, active_only); };
}

// Hands back what the service returns, whereas the lambda of `update_category` returns nothing.
// The answer's content therefore hangs on the `return` in the lambda.
auto create_category(Call& call) {
    // The input is moved into the lambda to spare a copy. The lambda is not mutable, so its
    // captured input is const when it runs and the service cannot move out of it.
    auto input = call.args().required<svc::CreateCategoryDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_category(c, input, u);
    };
}

// The service call has no `return`, so the lambda's type is void and a caller learns of success
// without getting the changed category back.
auto update_category(Call& call) {
    auto input = call.args().required<svc::UpdateCategoryDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        svc::update_category(c, input, u);
    };
}

auto delete_category(Call& call) {
    // Ids read as arguments of their own carry `bounds::kLookedUpId` throughout these commands.
    // Ids that arrive inside an input object get no bound at this point.
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) { svc::delete_category(c, id, u); };
}

// ---- products ----

auto list_products(Call& call) {
    const auto category_id = call.args().optional<std::int64_t>("categoryId", bounds::kLookedUpId);
    const bool active_only = call.args().required<bool>("activeOnly");
    return [category_id, active_only](Connection& c) {
        return svc::list_products(c, category_id, active_only);
    };
}

auto search_products(Call& call) {
    // The text has the same bound as a name and goes to the service as typed: nothing is trimmed
    // or folded here, so any such treatment belongs in the service.
    auto query = call.args().required<std::string>("query", bounds::kName);
    return [query = std::move(query)](Connection& c) { return svc::search_products(c, query); };
}

auto create_product(Call& call) {
    auto input = call.args().required<svc::CreateProductDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_product(c, input, u);
    };
}

auto update_product(Call& call) {
    auto input = call.args().required<svc::UpdateProductDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        svc::update_product(c, input, u);
    };
}

// One command serves both directions: `isActive` true switches the product on and false switches
// it off. The wanted state is sent, not a toggle, so repeating a call asks for the same state
// again.
auto set_product_active(Call& call) {
    const auto product_id = call.args().required<std::int64_t>("productId", bounds::kLookedUpId);
    const bool is_active = call.args().required<bool>("isActive");
    return [product_id, is_active](Connection& c, const User& u) {
        svc::set_product_active(c, product_id, is_active, u);
    };
}

// ---- modifiers ----

auto create_modifier_group(Call& call) {
    auto input = call.args().required<svc::CreateModifierGroupDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_modifier_group(c, input, u);
    };
}

// The new option arrives as one object under "input", while `update_modifier_option` names no such
// key. The two commands do not share an argument shape.
auto create_modifier_option(Call& call) {
    auto input = call.args().required<svc::CreateModifierOptionDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_modifier_option(c, input, u);
    };
}

auto update_modifier_option(Call& call) {
    // `fields` names no key, so the values are read as the command's own arguments and not from an
    // object under "input".
    auto edit = call.args().fields<svc::UpdateModifierOptionDto>();
    return [edit = std::move(edit)](Connection& c, const User& u) {
        // The edit is passed on value by value. A field added to `UpdateModifierOptionDto` has no
        // effect until it is added to this call as well.
        svc::update_modifier_option(c, edit.option_id, edit.name, edit.price_delta_cents, u);
    };
}

auto delete_modifier_option(Call& call) {
    const auto option_id = call.args().required<std::int64_t>("optionId", bounds::kLookedUpId);
    return
        [option_id](Connection& c, const User& u) { svc::delete_modifier_option(c, option_id, u); };
}

// ---- links ----

auto link_product_modifier(Call& call) {
    // Linking takes one object with both ids, while `unlink_product_modifier` takes "productId"
    // and "groupId" as separate arguments. A caller cannot reuse one shape for the other.
    const auto input = call.args().required<svc::LinkProductModifierDto>("input");
    return [input](Connection& c, const User& u) {
        svc::link_product_modifier(c, input.product_id, input.group_id, u);
    };
}

auto unlink_product_modifier(Call& call) {
    const auto product_id = call.args().required<std::int64_t>("productId", bounds::kLookedUpId);
    const auto group_id = call.args().required<std::int64_t>("groupId", bounds::kLookedUpId);
    // Both ids have the same type, so the compiler would not notice a swap. The order is product
    // first, then group, as in the link call.
    return [product_id, group_id](Connection& c, const User& u) {
        svc::unlink_product_modifier(c, product_id, group_id, u);
    };
}

auto get_product_modifiers(Call& call) {
    // Only the product id goes to the service and the lambda takes no User, so the answer cannot
    // differ by who asks.
    const auto product_id = call.args().required<std::int64_t>("productId", bounds::kLookedUpId);
    return [product_id](Connection& c) { return svc::get_product_modifiers(c, product_id); };
}

// ---- menu import ----

auto catalog_import_menu(Call& call) {
    // The argument holds the text of the whole menu file and not a path, hence the bound
    // `kFileText` where other texts use the bound of a name.
    auto text = call.args().required<std::string>("json", bounds::kFileText);
    // Read now with the other argument, although only the second lambda uses it: parsing does not
    // depend on whether the existing menu is to be replaced.
    const auto replace = call.args().required<bool>("replaceExisting");
    // The file is read and checked before the database lock: a large one holds nobody up.
    return app::PreparedFirst(
        [text = std::move(text)] { return ::menu_import::parse_menu_file(text); },
        [replace](Connection& c, const ::menu_import::MenuImportFile& file, const User& u) {
            // `file` is the result of the first lambda. That one gets neither a connection nor a
            // user, so a check that needs stored data or the caller's role has to be made in this
            // step.
            return ::menu_import::import_menu(c, file, replace, u);
        });
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// The read commands check the session in the task and read without a caller; the writes check
// it in their body.
constexpr std::array<app::CommandRow, 17> kRows{{
    {"list_categories",
     CallerCheck::handler,
     {"CATEGORY_LIST_ERROR"},
     Runs::blocking,
     handler<&list_categories>},
    app::screen_needed("CATALOG", {"create_category",
                                   CallerCheck::body,
                                   {"CATEGORY_CREATE_ERROR"},
                                   Runs::blocking,
                                   handler<&create_category>}),
    app::screen_needed("CATALOG", {"update_category",
                                   CallerCheck::body,
                                   {"CATEGORY_UPDATE_ERROR"},
                                   Runs::blocking,
                                   handler<&update_category>}),
    {"delete_category",
     CallerCheck::body,
     {"CATEGORY_DELETE_ERROR"},
     Runs::blocking,
     handler<&delete_category>},
    {"list_products",
     CallerCheck::handler,
     {"PRODUCT_LIST_ERROR"},
     Runs::blocking,
     handler<&list_products>},
    {"search_products",
     CallerCheck::handler,
     {"PRODUCT_SEARCH_ERROR"},
     Runs::blocking,
     handler<&search_products>},
    app::screen_needed("CATALOG", {"create_product",
                                   CallerCheck::body,
                                   {"PRODUCT_CREATE_ERROR"},
                                   Runs::blocking,
                                   handler<&create_product>}),
    app::screen_needed("CATALOG", {"update_product",
                                   CallerCheck::body,
                                   {"PRODUCT_UPDATE_ERROR"},
                                   Runs::blocking,
                                   handler<&update_product>}),
    {"set_product_active",
     CallerCheck::body,
     {"PRODUCT_SET_ACTIVE_ERROR"},
     Runs::blocking,
     handler<&set_product_active>},
    {"get_product_modifiers",
     CallerCheck::handler,
     {"MODIFIER_GET_ERROR"},
     Runs::blocking,
     handler<&get_product_modifiers>},
    app::screen_needed("CATALOG", {"create_modifier_group",
                                   CallerCheck::body,
                                   {"MODIFIER_GROUP_CREATE_ERROR"},
                                   Runs::blocking,
                                   handler<&create_modifier_group>}),
    app::screen_needed("CATALOG", {"create_modifier_option",
                                   CallerCheck::body,
                                   {"MODIFIER_OPTION_CREATE_ERROR"},
                                   Runs::blocking,
                                   handler<&create_modifier_option>}),
    {"unlink_product_modifier",
     CallerCheck::body,
     {"HR_ERROR"},
     Runs::blocking,
     handler<&unlink_product_modifier>,
     &app::user_words_failure},
    app::screen_needed("CATALOG", {"update_modifier_option",
                                   CallerCheck::body,
                                   {"HR_ERROR"},
                                   Runs::blocking,
                                   handler<&update_modifier_option>,
                                   &app::user_words_failure}),
    {"delete_modifier_option",
     CallerCheck::body,
     {"HR_ERROR"},
     Runs::blocking,
     handler<&delete_modifier_option>,
     &app::user_words_failure},
    {"link_product_modifier",
     CallerCheck::body,
     {"MODIFIER_LINK_ERROR"},
     Runs::blocking,
     handler<&link_product_modifier>},
    {"catalog_import_menu",
     CallerCheck::body,
     {"MENU_IMPORT_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking,
     handler<&catalog_import_menu>,
     &commands::fixed_refusal<commands::kMenuImportRefused>},
}};

}  // namespace

// The table has static storage, so the span stays valid for the whole run. Its size is written
// out: an eighteenth command needs the 17 raised, or the initializer does not compile. When a
// row's session check is changed, the lambda's parameters have to follow, because only the `body`
// rows have lambdas that take a User.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::catalog
