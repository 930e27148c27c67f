// A login for a name without an active account does the same bcrypt work as one for a known
// name, against a fixed hash of the stored cost, so the answer's time does not tell the names
// apart.

#include <crypt.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "application/auth/pin.hpp"
#include "application/auth/sessions.hpp"
#include "domain/pin_guard.hpp"
#include "support/fixture.hpp"
#include "support/held.hpp"

namespace {

using test_support::thrown;

class LoginWork : public test_support::MigratedFile {
protected:
    LoginWork() {
        add_user("mona", "CASHIER", "2468");
        add_user("omar", "CASHIER", "1357", /*active=*/false);
    }

    // The bcrypt checks one login attempt ran, and its display text.
    std::pair<std::uint64_t, std::string> attempt(const std::string& name, const std::string& pin) {
        const auto before = auth::pin_verifications_run();
        const auto text = thrown([&] { auth::login(*conn, name, pin, guard, now); }).fmt();
        return {auth::pin_verifications_run() - before, text};
    }

    pin_guard::Guard guard;
    auth::SystemClock::time_point now = auth::SystemClock::now();
};

TEST_F(LoginWork, EveryFailedNameRunsOneBcryptCheck) {
    const struct {
        const char* what;
        const char* name;
        const char* pin;
    } cases[] = {
        {"known name, wrong PIN", "mona", "0000"},
        {"unknown name", "nobody", "2468"},
        {"deactivated account, its right PIN", "omar", "1357"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            attempt(c.name, c.pin),
            std::make_pair(std::uint64_t{1}, std::string("Invalid username, PIN, or password")))
            << c.what;
        EXPECT_EQ(test_support::held(guard.state(c.name)).failures, 1u)
            << c.what << ": the failure is still counted";
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sessions"), 0);
}

TEST(LoginNoAccountHash, IsABcryptHashOfTheStoredCostThatHashingAccepts) {
    const std::string hash(auth::kNoAccountPinHash);
    ASSERT_EQ(hash.size(), 60u);
    EXPECT_EQ(hash.substr(0, 7), "$2b$" + std::to_string(auth::kPinHashCost) + "$");
    // A setting that bcrypt refuses would make the check fail at once, without the work.
    auto data = std::make_unique<crypt_data>();
    const char* out =
        crypt_rn("2468", hash.c_str(), data.get(), static_cast<int>(sizeof(crypt_data)));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out).size(), 60u);
    EXPECT_EQ(std::string(out).substr(0, 29), hash.substr(0, 29)) << "the same cost and salt";
}

}  // namespace
