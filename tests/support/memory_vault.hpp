#pragma once
// An in-memory credential vault for tests of the vault's callers; the real one is tested
// against gnome-keyring.

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "infrastructure/platform/vault/secret_store.hpp"

namespace test_support {

class MemoryVault final : public platform::SecretStore {
public:
    std::optional<platform::SecretText> get(std::string_view service,
                                            std::string_view account) override {
        std::lock_guard g(mutex_);
        const auto it = entries_.find(key(service, account));
        if (it == entries_.end()) return std::nullopt;
        return platform::SecretText(it->second.view());
    }
    void set(std::string_view service, std::string_view account, std::string_view secret) override {
        std::lock_guard g(mutex_);
        entries_[key(service, account)] = platform::SecretText(secret);
    }
    void remove(std::string_view service, std::string_view account) override {
        std::lock_guard g(mutex_);
        entries_.erase(key(service, account));
    }
    std::size_t size() const {
        std::lock_guard g(mutex_);
        return entries_.size();
    }

private:
    static std::pair<std::string, std::string> key(std::string_view s, std::string_view a) {
        return {std::string(s), std::string(a)};
    }
    mutable std::mutex mutex_;
    // Held as the real vault's callers hold them: a replaced or removed secret leaves zeros.
    std::map<std::pair<std::string, std::string>, platform::SecretText> entries_;
};

}  // namespace test_support
