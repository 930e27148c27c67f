#pragma once
// The loopback bridge in front of a router, and one kept-alive client of it, as a page holds
// its connection: for the benchmarks that call commands as the page calls them.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <optional>
#include <string>
#include <utility>

#include "infrastructure/platform/bridge.hpp"
#include "infrastructure/platform/context.hpp"

namespace bench {

class BridgeClient {
public:
    explicit BridgeClient(platform::Invoker& invoker)
        : bridge_(invoker, ctx_, {}), client_("127.0.0.1", started(bridge_)) {
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);
        client_.set_read_timeout(120);
    }
    ~BridgeClient() { bridge_.stop(); }
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    // Calls `command` with the JSON text `body`: the reply's body, or nothing, with the run
    // stopped, unless it was answered 200 with a success envelope.
    std::optional<std::string> reply(benchmark::State& state, const std::string& command,
                                     const std::string& body) {
        auto res = client_.Post("/invoke/" + command, headers_, body, "application/json");
        if (!res || res->status != 200 || res->body.find("\"success\":true") == std::string::npos) {
            state.SkipWithError(res ? res->body.c_str() : "the bridge did not answer");
            return std::nullopt;
        }
        return std::move(res->body);
    }

    // The same, answered or not.
    bool post(benchmark::State& state, const std::string& command, const std::string& body) {
        return reply(state, command, body).has_value();
    }

private:
    static int started(bridge::Bridge& b) {
        b.start();
        return b.port();
    }

    const context::AppContext ctx_ = context::generate_context();
    bridge::Bridge bridge_;
    httplib::Client client_;
    const httplib::Headers headers_{{"X-Bridge-Key", bridge_.key()}};
};

}  // namespace bench
