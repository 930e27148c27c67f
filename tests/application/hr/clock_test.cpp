/*
 * Tests clocking in and out with a name and a PIN, with no session: one call opens an attendance
 * record, the next closes it and answers the whole minutes between them. Wrong PINs are counted in
 * the same guard that the login uses, so failures at either place lock the name at both. Each test
 * chooses its own instants, and the fixture's one guard carries the failures from call to call
 * within a test.
 */
#include "application/hr/clock.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "application/auth/sessions.hpp"
#include "domain/pin_guard.hpp"
#include "support/fixture.hpp"
#include "support/held.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::error_text;

const auto kNine = hr::parse_instant("2024-05-01T09:00:00Z");

class HrClock : public test_support::MigratedFile {
protected:
    std::int64_t sara = add_user("sara", "CASHIER", "4321");
    pin_guard::Guard guard;

    hr::ClockResultDto clock(std::string_view name, std::string_view pin, hr::Instant at) {
        return hr::clock_in_out(*conn, name, pin, at, guard);
    }
};

TEST_F(HrClock, AlternatesInAndOutCountingWholeMinutes) {
    // The spaces around the name are dropped, and so are the 250 ms: the record starts at
    // 09:00:00.
    const auto in = clock(" sara ", "4321", kNine + 250ms);
    EXPECT_EQ(in.action, "IN");
    EXPECT_EQ(in.user_id, sara);
    EXPECT_EQ(in.full_name, "Full sara");
    EXPECT_EQ(in.at, "2024-05-01T09:00:00Z");
    EXPECT_EQ(in.worked_minutes, std::nullopt);

    // 59 minutes and 59 seconds count as 59, since a part of a minute is dropped.
    const auto out = clock("sara", "4321", kNine + 59min + 59s);
    EXPECT_EQ(out.action, "OUT");
    EXPECT_EQ(out.at, "2024-05-01T09:59:59Z");
    EXPECT_EQ(out.worked_minutes, 59);

    // The last record is closed, so this third call opens a new one instead of changing the first.
    clock("sara", "4321", kNine + 2h);
    EXPECT_EQ(clock("sara", "4321", kNine + 3h).worked_minutes, 60);
    EXPECT_EQ(text("SELECT group_concat(clock_in_at || '>' || clock_out_at || ':' || source, ' ') "
                   "FROM attendance_records"),
              "2024-05-01T09:00:00Z>2024-05-01T09:59:59Z:PIN "
              "2024-05-01T11:00:00Z>2024-05-01T12:00:00Z:PIN");
    EXPECT_EQ(count("audit_logs"), 0);
}

TEST_F(HrClock, AClockOutNotAfterTheClockInIsRefusedInWords) {
    clock("sara", "٤٣٢١", kNine + 100ms);  // an Arabic keyboard's digits are the same PIN
    // The clock-in was stored as 09:00:00 without its 100 ms. 900 ms falls in that same second and
    // so is not after it; the other instant is a minute before it. The first refusal leaves the
    // record open, so the second meets the same one.
    for (const auto at : {kNine + 900ms, kNine - 1min}) {
        EXPECT_EQ(error_text([&] { clock("sara", "4321", at); }),
                  "وقت الانصراف قبل وقت الحضور. يلزم ضبط ساعة الجهاز.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM attendance_records WHERE clock_out_at IS NULL"), 1);
}

TEST_F(HrClock, WrongPinsLockTheNameForTheLoginToo) {
    const struct {
        const char* name;
        const char* pin;
    } uncounted[] = {{"sara", ""}, {"  ", "4321"}, {"sara", "٤٣a١"}, {"sara", "43a1"}};
    // An empty PIN, a blank name and a PIN with a letter in it get the same kind of error as a
    // wrong PIN, but the guard does not hear of them.
    for (const auto& u : uncounted) {
        EXPECT_EQ(test_support::error_kind([&] { clock(u.name, u.pin, kNine); }),
                  core::AppError::Kind::InvalidCredentials)
            << u.pin;
    }
    EXPECT_FALSE(guard.state("sara").has_value()) << "malformed input does not count";

    // Five failures lock the name: two here, two at the login and one more after that. The fifth
    // is still answered as a wrong PIN; the next attempt meets the lock, even with the right one.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(error_text([&] { clock("sara", "0000", kNine); }),
                  "Invalid username, PIN, or password");
    }
    // Failures at the login add to the same count.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(test_support::error_kind([&] {
                      auth::login(*conn, "Sara", "1111", guard, std::chrono::system_clock::now());
                  }),
                  core::AppError::Kind::InvalidCredentials);
    }
    EXPECT_EQ(test_support::error_kind([&] { clock("sara", "9999", kNine); }),
              core::AppError::Kind::InvalidCredentials);
    EXPECT_EQ(error_text([&] { clock("sara", "4321", kNine); }),
              "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.");
    EXPECT_EQ(error_text([&] {
                  auth::login(*conn, "sara", "4321", guard, std::chrono::system_clock::now());
              }),
              "محاولات كتير بـ PIN غلط. جرّب تاني بعد 5 دقيقة.");
    EXPECT_EQ(count("attendance_records"), 0);
}

TEST_F(HrClock, UnknownNamesAndInactiveUsersCannotClock) {
    // This user is inactive but has an open record, which a successful call would close; the last
    // check shows that it stays open.
    const auto gone = add_user("gone", "CASHIER", "1234", false);
    conn->exec(
        fmt::format("INSERT INTO attendance_records (user_id, clock_in_at, source) VALUES ({}, "
                    "'2024-05-01T08:00:00Z', 'PIN')",
                    gone));
    EXPECT_EQ(error_text([&] { clock("gone", "1234", kNine); }),
              "Invalid username, PIN, or password");
    EXPECT_EQ(error_text([&] { clock("SARA", "4321", kNine); }),
              "Invalid username, PIN, or password")
        << "the stored name is matched exactly";
    EXPECT_EQ(test_support::held(guard.state("sara")).failures, 1U) << "under the lower-cased key";
    // quote() turns a NULL into the text "NULL", so it can be compared as a string.
    EXPECT_EQ(text("SELECT quote(clock_out_at) FROM attendance_records"), "NULL");
}

}  // namespace
