#pragma once
// The desktop's credential vault, addressed by a service and an account: where the platform's
// tokens (and the cloud drive's) live instead of the database. Stateless; one instance serves
// every thread. Every failure but a missing entry is core::AppError::CredentialStore.

#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/platform/vault/secret_text.hpp"

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored secret, or nothing when the pair has no entry.
    virtual std::optional<SecretText> get(std::string_view service, std::string_view account) = 0;
    // Creates the entry or replaces its secret.
    virtual void set(std::string_view service, std::string_view account,
                     std::string_view secret) = 0;
    // A missing entry counts as removed.
    virtual void remove(std::string_view service, std::string_view account) = 0;
};

// The Secret Service (gnome-keyring and the like) through libsecret: one item per pair, found
// by its "service" and "account" attributes. The limits of the Windows vault that the data
// was first kept in still hold, so a secret that fits one desk fits every desk.
class VaultSecretStore final : public SecretStore {
public:
    std::optional<SecretText> get(std::string_view service, std::string_view account) override;
    void set(std::string_view service, std::string_view account, std::string_view secret) override;
    void remove(std::string_view service, std::string_view account) override;
};

// The program's one vault.
SecretStore& vault();

}  // namespace platform
