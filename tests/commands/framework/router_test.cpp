// Matching command names: exact bytes only, and a rejection that names what was sent.

#include "commands/framework/router.hpp"

#include "commands/framework/frame.hpp"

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
    // Near misses of one name, get_database_health (19 bytes), beside names of other lengths, so
    // that a match by length, by prefix or without regard to case would show. The 20-byte entry
    // ends in a zero byte, which only the explicit length keeps in the string.
    const std::vector<std::string> names{
        "",
        "abcd",                 // 4 bytes: shorter than every name
        "abcdef",               // 6 bytes: no command has this length
        "abcdefghi",            // 9 bytes
        std::string(31, 'a'),   // longer than every name
        "Get_database_health",  // letter case
        "GET_DATABASE_HEALTH",
        " get_database_health",  // blanks around
        "get_database_health ",
        "get_database_health\n",
        "get_database_healtH",  // last byte differs
        "get_database_healt",   // one byte short
        std::string("get_database_health\0", 20),
        "plugin:event|listen",
    };
    for (const auto& name : names) {
        const auto r = h.call(name, {{"sessionToken", "x"}});
        EXPECT_TRUE(r.rejected) << name;
        // Joined as std::string, so a zero byte or newline in the name has to come back unchanged
        // too.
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
        // Comparing the handler as well shows that the lookup leads to this row's own code, not
        // just to an equal name.
        EXPECT_EQ(found->handler, row.handler);
    }
}

// Two separate functions are needed, since the router refuses two names that share one handler.
auto first_handler(app::Call&) {
    return [](db::Connection&) {};
}
auto second_handler(app::Call&) {
    return [](db::Connection&) { return 2; };
}

TEST(Router, RefusesATableThatBreaksItsRules) {
    app::AppState state;
    app::BarDisplay display;
    app::Runtime runtime(1, 1);
    const app::Shared shared{state, display, runtime, nullptr};
    constexpr app::Handler kFirst = app::handler<&first_handler>;
    constexpr app::Handler kSecond = app::handler<&second_handler>;
    const auto row = [](std::string_view name, app::Handler h) {
        return CommandRow{name, CallerCheck::none, {}, Runs::blocking, h};
    };
    // Each table breaks one rule: a repeated name, a shared handler, a name of 4 bytes, one of 31,
    // a capital, a blank, an empty handler.
    const std::vector<std::vector<CommandRow>> bad{
        {row("same_name", kFirst), row("same_name", kSecond)},
        {row("one_name", kFirst), row("two_name", kFirst)},
        {row("abcd", kFirst)},
        {row(std::string_view("a_name_that_is_much_too_long_31"), kFirst)},
        {row("Upper_case", kFirst)},
        {row("has space", kFirst)},
        {row("no_handler", app::Handler{})},
    };
    for (const auto& rows : bad) {
        EXPECT_THROW(app::Router(rows, shared), std::logic_error) << rows.back().name;
    }
    // Two good rows with the same shared state, so the refusals above come from the tables alone.
    EXPECT_NO_THROW(app::Router({row("one_name", kFirst), row("two_name", kSecond)}, shared));
}

}  // namespace
