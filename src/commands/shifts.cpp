/*
 * Connects the calls of a cash shift to their services: opening and closing it, drawer movements,
 * and the materials counted at the close. A command function reads what arguments it has and
 * returns a lambda that runs later with the connection. All but the suggested float use
 * CallerCheck::body and take a user, even where the service needs none. Failures go through the
 * function a row names, or through the default of CommandRow where it names none.
 */
#include "commands/shifts.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/drawer_supplier/movement_shift.hpp"
#include "application/drawer_supplier/owner_withdrawal.hpp"
#include "application/shift_counts/counts.hpp"
#include "application/shift_counts/records.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/close.hpp"
#include "application/shifts/lifecycle.hpp"
#include "application/shifts/manual_movements.hpp"
#include "application/shifts/records.hpp"
#include "commands/drawer_words.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/envelope.hpp"
#include "commands/framework/frame.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::shifts {

namespace {

using ::auth::SessionUser;

auto open_shift(app::Call& call) {
    // The cashier comes from the call and the user from the session. The service gets both, since
    // the two need not be the same person.
    const auto cashier_id = call.args().required<std::int64_t>("cashierId", bounds::kLookedUpId);
    const auto opening =
        call.args().required<std::int64_t>("openingCashCents", bounds::kAmountCents);
    return [cashier_id, opening](db::Connection& conn, const SessionUser& user) {
        return ::shifts::open_shift(conn, cashier_id, opening, user);
    };
}

auto get_active_shift(app::Call&) {
    return [](db::Connection& conn, const SessionUser& user) {
        return ::shifts::resolve_active_shift(conn, user);
    };
}

auto get_device_open_shift(app::Call&) {
    // The user is left unnamed because the service does not need it, but the parameter stays, as
    // in the other lambdas of body rows.
    return [](db::Connection& conn, const SessionUser&) {
        return ::shifts::get_device_open_shift(conn);
    };
}

auto shift_suggested_float(app::Call&) {
    return [](db::Connection& conn) { return ::shifts::suggested_float(conn); };
}

// Pay-in and cash drop read the same DTO, so nothing in the input tells the direction of the
// money; the command called decides it.
auto record_drawer_pay_in(app::Call& call) {
    auto input = call.args().required<::shifts::DrawerMovementRequestDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::shifts::record_pay_in(conn, input.shift_id, input.amount_cents, input.reason,
                                       user);
    };
}

auto record_drawer_cash_drop(app::Call& call) {
    auto input = call.args().required<::shifts::DrawerMovementRequestDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::shifts::record_cash_drop(conn, input.shift_id, input.amount_cents, input.reason,
                                          user);
    };
}

// The DTO goes to the service whole, where the two movements above unpack theirs into shift,
// amount and reason.
auto drawer_owner_withdrawal(app::Call& call) {
    auto input = call.args().required<::drawer_supplier::OwnerWithdrawalDto>("input");
    return [input = std::move(input)](db::Connection& conn, const SessionUser& user) {
        return ::drawer_supplier::record_owner_withdrawal(conn, input, user);
    };
}

auto drawer_shift_options(app::Call&) {
    return [](db::Connection& conn, const SessionUser& user) {
        return ::drawer_supplier::list_drawer_shift_options(conn, user);
    };
}

auto close_shift(app::Call& call) {
    using Counts = std::vector<::shift_counts::MaterialCountInputDto>;
    const auto shift_id = call.args().required<std::int64_t>("shiftId", bounds::kLookedUpId);
    // Amounts are whole cents: a counted drawer of 150.25 arrives as 15025.
    const auto actual = call.args().required<std::int64_t>("actualCashCents", bounds::kAmountCents);
    // This stays optional all the way to the service, so an amount left out is not confused with a
    // kept float of zero.
    const auto kept = call.args().optional<std::int64_t>("floatKeptCents", bounds::kAmountCents);
    // Missing counts become an empty list, so the service cannot tell a caller who sent none from
    // one who sent an empty list.
    auto counts = call.args().optional<Counts>("materialCounts").value_or(Counts{});
    return [shift_id, actual, kept, counts = std::move(counts)](db::Connection& conn,
                                                                const SessionUser& user) {
        return ::shifts::close_shift(conn, shift_id, actual, kept, counts, user);
    };
}

auto materials_to_count(app::Call&) {
    return [](db::Connection& conn, const SessionUser&) {
        return ::shift_counts::materials_to_count(conn);
    };
}

auto set_material_count_at_close(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("rawMaterialId", bounds::kLookedUpId);
    // The wanted state is sent outright, so repeating a call asks for the same setting again
    // instead of flipping it.
    const auto on = call.args().required<bool>("on");
    return [id, on](db::Connection& conn, const SessionUser& user) {
        ::shift_counts::set_count_at_close(conn, id, on, user);
    };
}

// The screen refusal reads as its own sentence, without the "Access denied: " of its kind.
envelope::CommandError count_flag_failure(const app::CommandRow& row, const core::AppError& e) {
    // Only a refused role is singled out. The kind has to be tested first, because the last line
    // would give a refusal the row's general code.
    if (e.is(core::AppError::Kind::AccessDenied)) {
        return envelope::CommandError::carried("AUTH_FORBIDDEN", e);
    }
    // The row's code is copied into a string because the error owns its text.
    return {std::string(row.code()), e};
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// The fields are positional, so a failure function comes last. Both drawer_supplier rows share
// drawer_failure and list the codes AUTH_FORBIDDEN and DRAWER_INSUFFICIENT beside their own.
constexpr std::array<app::CommandRow, 11> kRows{{
    {"open_shift", CallerCheck::body, {"SHIFT_OPEN_ERROR"}, Runs::blocking, handler<&open_shift>},
    {"get_active_shift",
     CallerCheck::body,
     {"SHIFT_GET_ERROR"},
     Runs::blocking,
     handler<&get_active_shift>},
    {"get_device_open_shift",
     CallerCheck::body,
     {"SHIFT_GET_ERROR"},
     Runs::blocking,
     handler<&get_device_open_shift>},
    {"shift_suggested_float",
     CallerCheck::handler,
     {"SHIFT_FLOAT_ERROR"},
     Runs::blocking,
     handler<&shift_suggested_float>},
    {"record_drawer_pay_in",
     CallerCheck::body,
     {"RECORD_PAY_IN_ERROR"},
     Runs::blocking,
     handler<&record_drawer_pay_in>},
    {"record_drawer_cash_drop",
     CallerCheck::body,
     {"RECORD_CASH_DROP_ERROR"},
     Runs::blocking,
     handler<&record_drawer_cash_drop>},
    {"drawer_owner_withdrawal",
     CallerCheck::body,
     {"OWNER_WITHDRAWAL_ERROR", "AUTH_FORBIDDEN", "DRAWER_INSUFFICIENT"},
     Runs::blocking,
     handler<&drawer_owner_withdrawal>,
     &commands::drawer_failure},
    {"drawer_shift_options",
     CallerCheck::body,
     {"DRAWER_SUPPLIER_ERROR", "AUTH_FORBIDDEN", "DRAWER_INSUFFICIENT"},
     Runs::blocking,
     handler<&drawer_shift_options>,
     &commands::drawer_failure},
    {"close_shift",
     CallerCheck::body,
     {"SHIFT_CLOSE_ERROR"},
     Runs::blocking,
     handler<&close_shift>},
    {"materials_to_count",
     CallerCheck::body,
     {"COUNT_ERROR"},
     Runs::blocking,
     handler<&materials_to_count>},
    {"set_material_count_at_close",
     CallerCheck::body,
     {"COUNT_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking,
     handler<&set_material_count_at_close>,
     &count_flag_failure},
}};

}  // namespace

// Callers get a view of the static table, not a copy, and it stays valid for the whole run.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::shifts
