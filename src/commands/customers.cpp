/*
 * Serves customer records, message links, the stamp card and the prepaid balance. Each function
 * reads its arguments from the Call and returns a lambda that owns them, and the lambda calls the
 * customers, balance or message service with the connection. Most lambdas also take the signed-in
 * user; where the parameter has no name, the session is required but the service is not told who
 * asks. The table at the end adds the screen or the lowest role that some commands need, and
 * `rows()` hands it out.
 */
#include "commands/customers.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/balance/history.hpp"
#include "application/balance/ledger.hpp"
#include "application/balance/records.hpp"
#include "application/balance/settings.hpp"
#include "application/customers/customers.hpp"
#include "application/customers/list.hpp"
#include "application/customers/loyalty.hpp"
#include "application/customers/records.hpp"
#include "application/customers/visits.hpp"
#include "application/customers/whatsapp_links.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::customers {

namespace {

namespace svc = ::customers;
using app::Call;
using db::Connection;
using User = auth::SessionUser;

// ---- customer records ----

auto customer_find(Call& call) {
    auto phone = call.args().required<std::string>("phone", bounds::kPhone);
    // The unnamed User keeps the lambda in the shape of the `body` rows. The lookup itself gets
    // only the phone number, so it cannot vary with the role.
    return [phone = std::move(phone)](Connection& c, const User&) {
        return svc::find_by_phone(c, phone);
    };
}

auto customer_save(Call& call) {
    // The fields are read without a wrapping key, as the command's own arguments.
    auto save = call.args().fields<svc::SaveCustomerDto>();
    return [save = std::move(save)](Connection& c, const User& u) {
        // Passed on one by one: a field added to `SaveCustomerDto` reaches the service only once
        // it is listed here.
        return svc::save_customer(c, save.phone, save.name, save.notes, u);
    };
}

auto customer_update(Call& call) {
    auto edit = call.args().fields<svc::UpdateCustomerDto>();
    return [edit = std::move(edit)](Connection& c, const User& u) {
        // The record is found by its id. No phone number is passed, so this command cannot move a
        // customer to another number.
        return svc::update_customer(c, edit.customer_id, edit.name, edit.notes, u);
    };
}

auto customer_visits(Call& call) {
    const auto id = call.args().required<std::int64_t>("customerId", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) { return svc::customer_visits(c, id, u); };
}

// The list always asks for 300 rows; a positive "awayDays" switches to the stayed-away mode,
// which ignores the search text.
auto customers_list(Call& call) {
    // A missing search text stays an empty optional and is passed on as such, which leaves its
    // meaning to `list_customers`.
    auto search = call.args().optional<std::string>("search", bounds::kName);
    const auto away_days = call.args().optional<std::int64_t>("awayDays", bounds::kCount);
    return [search = std::move(search), away_days](Connection& c, const User& u) {
        constexpr std::uint32_t kListRows = 300;
        // Absent and 0 both mean the ordinary list. With awayDays 30 and search "an" the first
        // branch runs with 30 and "an" is dropped; with awayDays 0 the second runs with "an".
        if (away_days && *away_days > 0) {
            return svc::inactive_customer_ids(c, *away_days, kListRows, u);
        }
        // Both branches must return the same type, because the lambda's return type is deduced
        // from them. A change to what one service function returns has to be made to the other
        // too.
        return svc::list_customers(c, search, kListRows, u);
    };
}

auto customer_favorites(Call& call) {
    const auto id = call.args().required<std::int64_t>("customerId", bounds::kLookedUpId);
    return [id](Connection& c, const User&) { return svc::customer_favorites(c, id, 6); };
}

// ---- WhatsApp links ----

// The link is handed to the desktop while the lock is still held, as one step with the read;
// whether the handler started does not change the answer.
template <class Message>
auto whatsapp_link(Call& call, std::string_view id_key, Message message) {
    // The key is a parameter because the id is an order's in one command and a customer's in the
    // other. `id_key` and `message` must therefore be changed as a pair.
    const auto id = call.args().required<std::int64_t>(id_key, bounds::kLookedUpId);
    auto kind = call.args().required<std::string>("kind", bounds::kFixedChoice);
    // The launcher is copied out of the state now, so the lambda holds nothing of the Call.
    // `message` is a plain function pointer and is copied as well.
    return [id, kind = std::move(kind), message, launcher = call.state().launcher](Connection& c) {
        // Built before anything is opened: if this throws, the launcher is never reached and the
        // error is the answer.
        whatsapp::WhatsAppLinkDto link = message(c, id, kind);
        // Without a launcher the link is still returned, so the caller can use it by other means.
        // The cast to void marks the dropped result as intended.
        if (launcher) (void)launcher->open(link.url);
        return link;
    };
}

// Gives the shared function the order's key and message. The screen rule that sets the two link
// commands apart is in their table rows, not here.
auto whatsapp_order(Call& call) { return whatsapp_link(call, "orderId", &whatsapp::order_message); }

auto whatsapp_customer(Call& call) {
    return whatsapp_link(call, "customerId", &whatsapp::customer_message);
}

// ---- stamp card ----

auto loyalty_settings(Call&) {
    // The Call has no name because there are no arguments to read. The lambda takes a User only so
    // that a session is required; the settings are the same for whoever asks.
    return [](Connection& c, const User&) { return svc::get_loyalty_settings(c); };
}

auto set_loyalty_settings(Call& call) {
    auto settings = call.args().required<svc::LoyaltySettingsDto>("settings");
    return [settings = std::move(settings)](Connection& c, const User& u) {
        // Returns the service's answer and not the captured input, so the caller shows what the
        // service reports after saving.
        return svc::set_loyalty_settings(c, settings, u);
    };
}

auto customer_adjust_stamps(Call& call) {
    const auto id = call.args().required<std::int64_t>("customerId", bounds::kLookedUpId);
    // A change to the count and not a new total, so it has a bound of its own, `kCountDelta`,
    // instead of the `kCount` used for plain counts.
    const auto delta = call.args().required<std::int64_t>("delta", bounds::kCountDelta);
    return
        [id, delta](Connection& c, const User& u) { return svc::adjust_stamps(c, id, delta, u); };
}

// ---- prepaid balance ----

auto balance_top_up(Call& call) {
    const auto id = call.args().required<std::int64_t>("customerId", bounds::kLookedUpId);
    // Money is a whole number of cents: 1250 stands for 12.50. No rounding takes place in this
    // command.
    const auto amount = call.args().required<std::int64_t>("amountCents", bounds::kAmountCents);
    // The bound covers the word only as an argument. Whether it names a known payment method is
    // not decided in this function.
    auto method = call.args().required<std::string>("method", bounds::kFixedChoice);
    return [id, amount, method = std::move(method)](Connection& c, const User& u) {
        return balance::top_up(c, id, amount, method, u);
    };
}

// Has the same parameter types as `balance_top_up`, an id, an amount and a text, so the compiler
// would not notice if the two service calls were exchanged. Here the text is a free note, there it
// is the payment method.
auto balance_cash_out(Call& call) {
    const auto id = call.args().required<std::int64_t>("customerId", bounds::kLookedUpId);
    const auto amount = call.args().required<std::int64_t>("amountCents", bounds::kAmountCents);
    auto note = call.args().required<std::string>("note", bounds::kNote);
    return [id, amount, note = std::move(note)](Connection& c, const User& u) {
        return balance::cash_out(c, id, amount, note, u);
    };
}

auto balance_adjust(Call& call) {
    const auto id = call.args().required<std::int64_t>("customerId", bounds::kLookedUpId);
    // Uses the bound for changes, `kAmountDeltaCents`, where top-up and cash-out use
    // `kAmountCents`: their direction lies in the command, while here it has to lie in the value.
    const auto delta = call.args().required<std::int64_t>("deltaCents", bounds::kAmountDeltaCents);
    auto note = call.args().required<std::string>("note", bounds::kNote);
    return [id, delta, note = std::move(note)](Connection& c, const User& u) {
        return balance::adjust_balance(c, id, delta, note, u);
    };
}

auto balance_settings(Call&) {
    return [](Connection& c, const User&) { return balance::get_balance_settings(c); };
}

auto set_balance_settings(Call& call) {
    // Captured by copy and not moved: the constant local stays as it is and the lambda gets its
    // own settings.
    const auto settings = call.args().required<balance::BalanceSettingsDto>("settings");
    return [settings](Connection& c, const User& u) {
        return balance::set_balance_settings(c, settings, u);
    };
}

auto balance_history(Call& call) {
    const auto id = call.args().required<std::int64_t>("customerId", bounds::kLookedUpId);
    // The user goes along with the id, so the service can decide by role or screen what it
    // answers; this command's row sets neither.
    return [id](Connection& c, const User& u) { return balance::balance_history(c, id, u); };
}

// Needs no arguments: the total is for the whole shop and not for one customer. The user is passed
// on all the same.
auto balance_outstanding(Call&) {
    return [](Connection& c, const User& u) { return balance::outstanding_total(c, u); };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// Has four slots with one filled; the other three are empty views. The row of `whatsapp_customer`
// takes the whole array as its last value, after its failure function, where other rows get their
// screen through `screen_needed`.
constexpr std::array<std::string_view, 4> kCustomerScreens{"CUSTOMERS"};

// The wrappers can be nested: `customer_adjust_stamps` has both a screen and a lowest role. Some
// codes are shared, such as BALANCE_SETTINGS_ERROR for reading and for saving, so the code alone
// does not tell which command failed. The size is written out and has to be raised with each added
// row.
constexpr std::array<app::CommandRow, 18> kRows{{
    {"customer_find",
     CallerCheck::body,
     {"CUSTOMER_FIND_ERROR"},
     Runs::blocking,
     handler<&customer_find>},
    {"customer_save",
     CallerCheck::body,
     {"CUSTOMER_SAVE_ERROR"},
     Runs::blocking,
     handler<&customer_save>},
    {"customer_update",
     CallerCheck::body,
     {"CUSTOMER_UPDATE_ERROR"},
     Runs::blocking,
     handler<&customer_update>},
    {"customer_visits",
     CallerCheck::body,
     {"CUSTOMER_VISITS_ERROR"},
     Runs::blocking,
     handler<&customer_visits>},
    app::screen_needed("CUSTOMERS", {"customers_list",
                                     CallerCheck::body,
                                     {"CUSTOMERS_LIST_ERROR"},
                                     Runs::blocking,
                                     handler<&customers_list>}),
    {"customer_favorites",
     CallerCheck::body,
     {"CUSTOMER_FAVORITES_ERROR"},
     Runs::blocking,
     handler<&customer_favorites>},
    // The order's message needs only a session; the customer's the customers screen.
    {"whatsapp_order",
     CallerCheck::handler,
     {"WHATSAPP_ERROR"},
     Runs::blocking,
     handler<&whatsapp_order>},
    {"whatsapp_customer",
     CallerCheck::handler,
     {"WHATSAPP_ERROR"},
     Runs::blocking,
     handler<&whatsapp_customer>,
     &app::service_failure,
     kCustomerScreens},
    {"loyalty_settings",
     CallerCheck::body,
     {"LOYALTY_SETTINGS_ERROR"},
     Runs::blocking,
     handler<&loyalty_settings>},
    app::screen_needed("CUSTOMERS", {"set_loyalty_settings",
                                     CallerCheck::body,
                                     {"SET_LOYALTY_SETTINGS_ERROR"},
                                     Runs::blocking,
                                     handler<&set_loyalty_settings>}),
    app::screen_needed("CUSTOMERS",
                       app::role_at_least(auth::Role::Manager, {"customer_adjust_stamps",
                                                                CallerCheck::body,
                                                                {"CUSTOMER_ADJUST_STAMPS_ERROR"},
                                                                Runs::blocking,
                                                                handler<&customer_adjust_stamps>})),
    {"balance_top_up",
     CallerCheck::body,
     {"BALANCE_TOPUP_ERROR"},
     Runs::blocking,
     handler<&balance_top_up>},
    app::role_at_least(auth::Role::Owner, {"balance_cash_out",
                                           CallerCheck::body,
                                           {"BALANCE_CASH_OUT_ERROR"},
                                           Runs::blocking,
                                           handler<&balance_cash_out>}),
    app::role_at_least(auth::Role::Manager, {"balance_adjust",
                                             CallerCheck::body,
                                             {"BALANCE_ADJUST_ERROR"},
                                             Runs::blocking,
                                             handler<&balance_adjust>}),
    {"balance_settings",
     CallerCheck::body,
     {"BALANCE_SETTINGS_ERROR"},
     Runs::blocking,
     handler<&balance_settings>},
    app::role_at_least(auth::Role::Owner, {"set_balance_settings",
                                           CallerCheck::body,
                                           {"BALANCE_SETTINGS_ERROR"},
                                           Runs::blocking,
                                           handler<&set_balance_settings>}),
    {"balance_history",
     CallerCheck::body,
     {"BALANCE_HISTORY_ERROR"},
     Runs::blocking,
     handler<&balance_history>},
    {"balance_outstanding",
     CallerCheck::body,
     {"BALANCE_OUTSTANDING_ERROR"},
     Runs::blocking,
     handler<&balance_outstanding>},
}};

}  // namespace

// The span points into a table with static storage, so callers may keep it for the whole run and
// need not copy the rows.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::customers
