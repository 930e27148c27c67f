#pragma once
// The pushes the connector sends only on demand: the dining tables, so that their QR codes
// work online, and the login of the platform's owner area.

#include <cstdint>
#include <string>
#include <string_view>

#include "application/connector/connection.hpp"

namespace connector::transport {
class ConnectorTransport;
}

namespace connector::worker {

// Every table, active or not; the platform's synced count, or 0 when the desk is not paired.
std::uint64_t push_tables(const integration::WithDb& with_db,
                          transport::ConnectorTransport& transport, platform::SecretStore& vault);

// Sends the owner-area login (the address as given, the password only in this request).
// A refused or unreachable platform neither revokes the pairing nor marks it offline.
// Throws IntegrationNotConfigured when the desk is not paired.
void set_owner_account(const integration::WithDb& with_db, transport::ConnectorTransport& transport,
                       platform::SecretStore& vault, std::string_view email,
                       std::string_view password);

}  // namespace connector::worker
