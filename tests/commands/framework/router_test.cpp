// Matching command names: exact bytes only, and a rejection that names what was sent.

#include "commands/framework/router.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/router_harness.hpp"

namespace {

using app::CallerCheck;
using app::CommandRow;
using app::Runs;

TEST(Router, UnknownNamesAreRejectedWithTheNameAsSent) {
    test_support::RouterHarness h;
    const std::vector<std::string> names{
        "",
        "abcd",                              // 4 bytes: shorter than every name
        "abcdef",                            // 6 bytes: no command has this length
        "abcdefghi",                         // 9 bytes
        std::string(31, 'a'),                // longer than every name
        "Get_database_health",               // letter case
        "GET_DATABASE_HEALTH",
        " get_database_health",              // blanks around
        "get_database_health ",
        "get_database_health\n",
        "get_database_healtH",               // last byte differs
        "get_database_healt",                // one byte short
        std::string("get_database_health\0", 20),
        "plugin:event|listen",
    };
    for (const auto& name : names) {
        const auto r = h.call(name, {{"sessionToken", "x"}});
        EXPECT_TRUE(r.rejected) << name;
        EXPECT_EQ(r.body, "Command " + name + " not found");
        EXPECT_EQ(h.router.find(name), nullptr);
    }
}

TEST(Router, EveryRegisteredNameFindsItsOwnRow) {
    test_support::RouterHarness h;
    ASSERT_FALSE(h.router.rows().empty());
    for (const auto& row : h.router.rows()) {
        const CommandRow* found = h.router.find(std::string(row.name));
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->name, row.name);
        EXPECT_EQ(found->handler, row.handler);
    }
}

void first_handler(app::Call&) {}
void second_handler(app::Call&) {}

TEST(Router, RefusesATableThatBreaksItsRules) {
    app::AppState state;
    app::BarDisplay display;
    app::Runtime runtime(1, 1);
    const app::Shared shared{state, display, runtime, nullptr};
    const auto row = [](std::string_view name, app::Handler h) {
        return CommandRow{name, CallerCheck::none, {}, Runs::blocking, h};
    };
    const std::vector<std::vector<CommandRow>> bad{
        {row("same_name", &first_handler), row("same_name", &second_handler)},
        {row("one_name", &first_handler), row("two_name", &first_handler)},
        {row("abcd", &first_handler)},
        {row(std::string_view("a_name_that_is_much_too_long_31"), &first_handler)},
        {row("Upper_case", &first_handler)},
        {row("has space", &first_handler)},
        {row("no_handler", nullptr)},
    };
    for (const auto& rows : bad) {
        EXPECT_THROW(app::Router(rows, shared), std::logic_error) << rows.back().name;
    }
    EXPECT_NO_THROW(app::Router({row("one_name", &first_handler), row("two_name", &second_handler)}, shared));
}

}  // namespace
