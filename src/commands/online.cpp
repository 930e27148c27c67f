#include "commands/online.hpp"

#include <array>
#include <fstream>
#include <string>
#include <utility>

#include "application/auth/platform_recovery.hpp"
#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "application/common/helpers.hpp"
#include "application/connector/catalog.hpp"
#include "application/connector/connection.hpp"
#include "application/connector/outbox.hpp"
#include "application/connector/owner_details_push.hpp"
#include "application/connector/owner_reports.hpp"
#include "application/connector/tables_push.hpp"
#include "application/connector/texts.hpp"
#include "application/connector/worker.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "commands/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/connector/texts.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/app_handle.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"

namespace commands::online {

namespace {

using core::AppError;
using said = core::texts::commands;

struct ConnectorPairCommandDto {
    std::string pairing_code;
    std::string platform_url;
    static constexpr std::string_view record_name = "ConnectorPairCommandDto";
    static constexpr auto fields = std::tuple{
        core::field("pairingCode", &ConnectorPairCommandDto::pairing_code, bounds::kWholeToken),
        core::field("platformUrl", &ConnectorPairCommandDto::platform_url, bounds::kLink)};
};

// A failure of one named step of a command, answered with that step's code.
using StepFailure = app::CodedFailure;

envelope::CommandError step_failure(const app::CommandRow& row, const AppError& e) {
    if (const auto* refused = dynamic_cast<const auth::RecoveryRefused*>(&e))
        return {refused->code(), e};
    return app::coded_failure(row, e);
}

template <class F>
auto step(std::string_view code, F&& f) {
    try {
        return f();
    } catch (const StepFailure&) {
        throw;
    } catch (const AppError& e) {
        throw StepFailure(e, code);
    }
}

// The refusals of a pairing that the owner acts on reach the banner in the owner's words,
// without the English name of their kind before them: the address check's own text, and an
// Arabic text in place of the platform's code for a pairing code it does not know. Technical
// failures (an HTTP status, an unreadable answer) keep their kind's text.
// The address check's refusal, told under the validation kind in the same words.
static_assert(said::kPlatformUrlRefused.text() == core::texts::connector::kUrlRefused.text());
std::string checked_address(std::string_view typed) {
    try {
        return integration::checked_platform_url(typed);
    } catch (const AppError& e) {
        if (!e.is(AppError::Kind::ConnectorPairingFailed)) throw;
        throw AppError::Validation(said::kPlatformUrlRefused);
    }
}

template <class F>
auto code_refusal_in_words(F&& f) {
    try {
        return f();
    } catch (const AppError& e) {
        if (e.is(AppError::Kind::ConnectorUnauthorized) &&
            e.message() == core::texts::connector_link::kPairingCodeRejected.text())
            throw AppError::Validation(said::kPairingCodeRefused);
        throw;
    }
}

// A stable identifier of this machine that names nothing on it: the SHA-256 of the machine id.
std::string device_fingerprint() {
    std::string id;
    std::ifstream("/etc/machine-id") >> id;
    return helpers::sha256_text_hex("talvik-device:" + id);
}

auto connector_pair(app::Call& call) {
    auto token = call.args().required<std::string>("sessionToken", bounds::kWholeToken);
    auto input = call.args().required<ConnectorPairCommandDto>("input");
    return [token = std::move(token), input = std::move(input)](app::DbHandle& db) {
        const auto user = step("AUTH_FORBIDDEN", [&] {
            auto conn = db.lock();
            auto u = auth::validate_session(*conn, token);
            if (u.role != auth::Role::Owner)
                throw AppError::AccessDenied(said::kOwnerPrivilegeRequired);
            return u;
        });
        const auto [url, response] = step("CONNECTOR_PAIR_FAILED", [&] {
            if (text::trim_white_space(input.pairing_code).empty())
                throw AppError::ConnectorPairingFailed(said::kPairingCodeEmpty);
            const std::string checked = checked_address(input.platform_url);
            const auto transport = connector::transport::new_http_transport();
            return std::pair{checked, code_refusal_in_words([&] {
                                 return transport->pair(
                                     checked,
                                     connector_json::PairRequestDto{
                                         std::string(text::trim_white_space(input.pairing_code)),
                                         device_fingerprint(), "0.1.0"});
                             })};
        });
        return step("CONNECTOR_SAVE_ERROR", [&] {
            auto conn = db.lock();
            return integration::save_pairing(*conn, user.user_id, url, response, platform::vault());
        });
    };
}

auto connector_status(app::Call&) {
    return [](db::Connection& conn) { return integration::connector_status(conn); };
}

auto connector_unpair(app::Call&) {
    return [](db::Connection& conn, const auth::SessionUser& user) {
        return integration::unpair(conn, user, platform::vault());
    };
}

// The two owner pushes, each with the machine's offset at its start; their failures are
// dropped. Returns the days of reports the platform accepted.
std::uint64_t owner_pushes(const integration::WithDb& with_db,
                           connector::transport::ConnectorTransport& transport) {
    const auto offset = [] {
        return static_cast<std::int32_t>(time_text::local_utc_offset_seconds());
    };
    std::uint64_t days = 0;
    try {
        days =
            connector::worker::push_owner_reports(with_db, transport, platform::vault(), offset());
    } catch (const AppError&) {
    }
    try {
        connector::worker::push_owner_details(with_db, transport, platform::vault(), offset());
    } catch (const AppError&) {
    }
    return days;
}

auto connector_reconnect(app::Call& call) {
    auto notifier = connector::worker::emit_inbound_order_event(call.app());
    return [notifier = std::move(notifier)](app::DbHandle& db) {
        const auto with_db = db.with_lock();
        const auto transport = connector::transport::new_http_transport();
        std::optional<AppError> pulled;
        try {
            connector::worker::pull_orders(with_db, *transport, platform::vault(), notifier);
        } catch (const AppError& e) {
            pulled = e;
        }
        // After a good pull the rest of a cycle runs too; its failures are not the reply's.
        if (!pulled) {
            try {
                connector::worker::flush_outbox(with_db, *transport, platform::vault());
            } catch (const AppError&) {
            }
            try {
                connector::worker::sync_catalog(*transport, platform::vault(), with_db, false);
            } catch (const AppError&) {
            }
            owner_pushes(with_db, *transport);
        }
        auto status = step("CONNECTOR_STATUS_ERROR", [&] {
            auto conn = db.lock();
            return integration::connector_status(*conn);
        });
        if (pulled) throw StepFailure(*pulled, "CONNECTOR_RECONNECT_FAILED");
        return status;
    };
}

auto connector_flush_outbox(app::Call&) {
    return [](app::DbHandle& db) {
        const auto transport = connector::transport::new_http_transport();
        return connector::worker::flush_outbox(db.with_lock(), *transport, platform::vault());
    };
}

auto connector_sync_catalog(app::Call& call) {
    const bool force = call.args().optional<bool>("force").value_or(false);
    return [force](app::DbHandle& db) {
        const auto transport = connector::transport::new_http_transport();
        return connector::worker::push_catalog(db.with_lock(), *transport, platform::vault(),
                                               force);
    };
}

auto connector_sync_tables(app::Call&) {
    return [](app::DbHandle& db) {
        const auto transport = connector::transport::new_http_transport();
        return connector::worker::push_tables(db.with_lock(), *transport, platform::vault());
    };
}

// The platform's refusal is told by its status alone ("HTTP 409: …" as the transport writes
// it); a body that merely mentions 409 under another status is no conflict.
envelope::CommandError owner_account_failure(const app::CommandRow&, const AppError& e) {
    using K = AppError::Kind;
    if (e.is(K::Validation)) return {"VALIDATION", e};
    if (e.is(K::IntegrationNotConfigured))
        return {"OWNER_ACCOUNT_FAILED", AppError::Validation(said::kLinkFirst)};
    if (e.is(K::ConnectorNetwork)) {
        const std::string_view carried = e.message();
        const auto& words = carried.starts_with("HTTP 409:")   ? said::kEmailTaken
                            : carried.starts_with("HTTP 400:") ? said::kCheckLogin
                                                               : said::kNoConnection;
        return {"OWNER_ACCOUNT_FAILED", AppError::Validation(words)};
    }
    return {"OWNER_ACCOUNT_FAILED", e};
}

auto connector_set_owner_account(app::Call& call) {
    auto email = call.args().required<std::string>("email", bounds::kEmail);
    // The password goes to the platform exactly as typed, only in this request, and is compared
    // whole there; nothing here stores it.
    auto password = call.args().required<std::string>("password", bounds::kWholeToken);
    return [email = std::move(email), password = std::move(password)](app::DbHandle& db) {
        const std::string normalised = text::to_lower(text::trim_white_space(email));
        if (normalised.find('@') == std::string::npos || normalised.find('.') == std::string::npos)
            throw AppError::Validation(said::kEmailInvalid);
        if (text::char_count(password) < 8) throw AppError::Validation(said::kPasswordShort);
        const auto transport = connector::transport::new_http_transport();
        const auto with_db = db.with_lock();
        connector::worker::set_owner_account(with_db, *transport, platform::vault(), normalised,
                                             password);
        // The owner finds current figures at the first login; a failed push is no failure.
        return owner_pushes(with_db, *transport);
    };
}

auto owner_recovery_mode(app::Call&) {
    return [](db::Connection& conn) {
        return std::string(auth::platform_recovery_available(conn) ? "PLATFORM" : "LOCAL_ONLY");
    };
}

auto recover_owner_pin_via_platform(app::Call& call) {
    auto code = call.args().required<std::string>("recoveryCode", bounds::kWholeToken);
    auto pin = call.args().required<std::string>("newPin", bounds::kWholeToken);
    return [code = std::move(code), pin = std::move(pin)](app::DbHandle& db) {
        const auto transport = connector::transport::new_http_transport();
        return auth::recover_owner_pin_via_platform(db.with_lock(), *transport, platform::vault(),
                                                    code, pin);
    };
}

// The commands that talk to the platform wait up to 15 s a request: those that would stay in
// their task run on threads of their own instead, so a slow platform never holds the task
// threads every other call starts on.
constexpr std::array<app::CommandRow, 10> kRows{{
    {"connector_pair",
     app::CallerCheck::none,
     {"CONNECTOR_PAIR_FAILED", "AUTH_FORBIDDEN", "CONNECTOR_SAVE_ERROR"},
     app::Runs::blocking,
     app::handler<&connector_pair>,
     &step_failure},
    {"connector_status",
     app::CallerCheck::handler,
     {"CONNECTOR_STATUS_ERROR"},
     app::Runs::blocking,
     app::handler<&connector_status>},
    {"connector_unpair",
     app::CallerCheck::body,
     {"CONNECTOR_UNPAIR_ERROR", "AUTH_FORBIDDEN"},
     app::Runs::blocking,
     app::handler<&connector_unpair>},
    {"connector_reconnect",
     app::CallerCheck::handler,
     {"CONNECTOR_RECONNECT_FAILED", "CONNECTOR_STATUS_ERROR"},
     app::Runs::own_thread,
     app::handler<&connector_reconnect>,
     &step_failure},
    {"connector_flush_outbox",
     app::CallerCheck::handler,
     {"CONNECTOR_FLUSH_ERROR"},
     app::Runs::own_thread,
     app::handler<&connector_flush_outbox>},
    {"connector_sync_catalog",
     app::CallerCheck::handler,
     {"CONNECTOR_CATALOG_SYNC_ERROR"},
     app::Runs::own_thread,
     app::handler<&connector_sync_catalog>},
    {"connector_sync_tables",
     app::CallerCheck::handler,
     {"CONNECTOR_TABLES_SYNC_ERROR"},
     app::Runs::own_thread,
     app::handler<&connector_sync_tables>},
    {"connector_set_owner_account",
     app::CallerCheck::owner,
     {"OWNER_ACCOUNT_FAILED", "AUTH_FORBIDDEN", "VALIDATION"},
     app::Runs::own_thread,
     app::handler<&connector_set_owner_account>,
     &owner_account_failure},
    {"owner_recovery_mode",
     app::CallerCheck::none,
     {},
     app::Runs::blocking,
     app::handler<&owner_recovery_mode>},
    {"recover_owner_pin_via_platform",
     app::CallerCheck::none,
     {"RECOVER_PIN_ERROR", "NOT_PAIRED", "NETWORK", "RECOVERY_CODE_INVALID"},
     app::Runs::blocking,
     app::handler<&recover_owner_pin_via_platform>,
     &step_failure},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::online
