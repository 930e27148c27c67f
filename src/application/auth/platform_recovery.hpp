#pragma once
// A forgotten owner PIN recovered through the online platform: the platform checks a code it
// issued, and only then the first active owner gets the new PIN (which never leaves the desk),
// loses every session, and an audit row is written. Refused codes count on the PIN guard
// under one key for the whole process.

#include <string>
#include <string_view>

#include "application/connector/connection.hpp"
#include "core/app_error.hpp"

namespace connector::transport {
class ConnectorTransport;
}

namespace auth {

inline constexpr std::string_view kRecoveryGuardKey = "__owner_recovery__";

// A refusal of the recovery: the command's code and the refusal whose text the owner sees.
class RecoveryRefused : public core::AppError {
public:
    RecoveryRefused(std::string code, const core::AppError& refusal)
        : core::AppError(refusal), code_(std::move(code)) {}
    const std::string& code() const noexcept { return code_; }

private:
    std::string code_;
};

// Paired (PAIRED_ONLINE or OFFLINE) with a device id; never fails.
bool platform_recovery_available(db::Connection& conn) noexcept;

// Sets the new PIN on the first active owner; answers that owner's user name.
std::string reset_owner_pin(db::Connection& conn, std::string_view new_pin);

// The whole recovery; answers the owner's user name or throws RecoveryRefused.
std::string recover_owner_pin_via_platform(const integration::WithDb& with_db,
                                           connector::transport::ConnectorTransport& transport,
                                           platform::SecretStore& vault,
                                           std::string_view recovery_code,
                                           std::string_view new_pin);

}  // namespace auth
