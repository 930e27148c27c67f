/*
 * Sends the platform the full table list and, separately, an email and password for the owner's
 * account. Both functions load the connector access first, serialize one JSON body, and post it
 * through send_with_refresh, whose callback takes the address and token from its argument, not
 * from the access loaded earlier. When not paired, the table push returns 0 while the account
 * setup throws.
 */
#include "application/connector/tables_push.hpp"

#include <nlohmann/json.hpp>

#include "application/connector/worker.hpp"
#include "application/orders/tables.hpp"
#include "core/app_error.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace connector::worker {

std::uint64_t push_tables(const integration::WithDb& with_db,
                          transport::ConnectorTransport& transport, platform::SecretStore& vault) {
    auto access = integration::load_connector_access(
        with_db, vault, "Missing access token in OS credential vault during tables push");
    if (!access) return 0;
    nlohmann::ordered_json body{{"tables", nlohmann::ordered_json::array()}};
    // The database is held only while the list is read and copied into the body; the request goes
    // out after this returns. With no tables, {"tables":[]} is still sent.
    with_db([&](db::Connection& conn) {
        for (const auto& table : tables::list_tables(conn)) body["tables"].push_back(table);
    });
    const std::string text = body.dump();
    auto answer = send_with_refresh(
        transport, vault, "tables push", with_db, *access, [&](const ConnectorAccess& a) {
            return transport.push_tables(a.api_base_url, a.access_token, text);
        });
    if (!answer) {
        integration::handle_transport_error(with_db, vault, *access, answer.error(), "Tables push");
        throw answer.error();
    }
    return answer->synced_count;
}

void set_owner_account(const integration::WithDb& with_db, transport::ConnectorTransport& transport,
                       platform::SecretStore& vault, std::string_view email,
                       std::string_view password) {
    auto access = integration::load_connector_access(
        with_db, vault, "Missing access token during owner account setup");
    if (!access) throw core::AppError::IntegrationNotConfigured();
    const std::string body =
        nlohmann::ordered_json{{"email", email}, {"password", password}}.dump();
    auto answer = send_with_refresh(
        transport, vault, "owner account", with_db, *access, [&](const ConnectorAccess& a) {
            return transport.post_json(a.api_base_url, a.access_token, "owner-account", body);
        });
    // Unlike in push_tables, a failure goes straight to the caller, without
    // handle_transport_error.
    if (!answer) throw answer.error();
}

}  // namespace connector::worker
