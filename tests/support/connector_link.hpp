#pragma once
// The connector's tests start from here: a migrated file with an owner, the database lock as
// the worker takes it, an in-memory vault, the loopback fake platform and a real HTTP
// transport, and a pairing with that fake.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "application/connector/connection.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/fake_platform.hpp"
#include "support/fixture.hpp"
#include "support/memory_vault.hpp"

namespace test_support {

class ConnectorLink : public MigratedFile {
protected:
    ConnectorLink() {
        owner = add_user("owner", "OWNER");
        with_db = [this](const std::function<void(db::Connection&)>& f) {
            std::lock_guard g(mutex);
            f(*conn);
        };
    }

    void pair() {
        const auto response = http->pair(fake.base_url(), {"CODE", "fp", "0.1.0"});
        std::lock_guard g(mutex);
        integration::save_pairing(*conn, owner, fake.base_url(), response, vault);
    }

    std::string state() { return text("SELECT state FROM integration_connection WHERE id = 1"); }

    std::int64_t owner = 0;
    std::mutex mutex;
    integration::WithDb with_db;
    MemoryVault vault;
    FakePlatform fake;
    std::shared_ptr<connector::transport::ConnectorTransport> http =
        connector::transport::new_http_transport();
};

}  // namespace test_support
