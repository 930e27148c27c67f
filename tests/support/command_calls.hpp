#pragma once
// Calls through a router that must be answered with an envelope: the whole reply, the data of a
// success, the error of a failure, each failing the test when the answer is of the other kind;
// and the fixture of the command tests, which makes them on a harness of its own.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/router_harness.hpp"

namespace test_support {

// The envelope; a rejected call fails the test and answers null.
inline nlohmann::json reply(FileRouter& router, std::string_view name,
                            nlohmann::json args = nlohmann::json::object()) {
    const auto r = router.call(name, std::move(args));
    EXPECT_FALSE(r.rejected) << name << ": " << r.body;
    return r.rejected ? nlohmann::json() : nlohmann::json::parse(r.body);
}

// The envelope's "data"; anything but a success fails the test.
inline nlohmann::json data(FileRouter& router, std::string_view name,
                           nlohmann::json args = nlohmann::json::object()) {
    const auto envelope = reply(router, name, std::move(args));
    EXPECT_EQ(envelope["success"], true) << name << ": " << envelope.dump();
    return envelope.value("data", nlohmann::json());
}

// The envelope's "error"; anything but a failure fails the test.
inline nlohmann::json error(FileRouter& router, std::string_view name,
                            nlohmann::json args = nlohmann::json::object()) {
    const auto envelope = reply(router, name, std::move(args));
    EXPECT_EQ(envelope["success"], false) << name << ": " << envelope.dump();
    return envelope.value("error", nlohmann::json());
}

class CommandCalls : public ::testing::Test {
protected:
    explicit CommandCalls(std::vector<app::CommandRow> rows = app::command_table(),
                          std::size_t task_threads = 0)
        : h(std::move(rows), task_threads) {}

    nlohmann::json call(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
        return reply(h, name, std::move(args));
    }
    nlohmann::json data(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
        return test_support::data(h, name, std::move(args));
    }
    nlohmann::json error(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
        return test_support::error(h, name, std::move(args));
    }

    RouterHarness h;
};

}  // namespace test_support
