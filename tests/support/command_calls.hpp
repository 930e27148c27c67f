#pragma once
// Calls through a router harness that must be answered with an envelope: the whole reply, the
// data of a success, the error of a failure, each failing the test when the answer is of the
// other kind.

#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/router_harness.hpp"

namespace test_support {

class CommandCalls : public ::testing::Test {
protected:
    nlohmann::json call(std::string_view name, nlohmann::json args) {
        const auto r = h.call(name, std::move(args));
        EXPECT_FALSE(r.rejected) << name << ": " << r.body;
        return r.rejected ? nlohmann::json() : nlohmann::json::parse(r.body);
    }
    nlohmann::json data(std::string_view name, nlohmann::json args) {
        const auto reply = call(name, std::move(args));
        EXPECT_EQ(reply["success"], true) << name << ": " << reply.dump();
        return reply.value("data", nlohmann::json());
    }
    nlohmann::json error(std::string_view name, nlohmann::json args) {
        const auto reply = call(name, std::move(args));
        EXPECT_EQ(reply["success"], false) << name << ": " << reply.dump();
        return reply.value("error", nlohmann::json());
    }

    RouterHarness h;
};

}  // namespace test_support
