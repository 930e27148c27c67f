// The texts every printed page shares: money with separators and signs, stored times shown in
// the machine's zone, and the payment method labels.
// Zone runs: these cases read or write local days and times.

#include "application/printing/paper_text.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace {

using printing::format_money;
using printing::format_receipt_datetime;
using printing::payment_method_label;

TEST(PaperText, MoneyGroupsThousandsAndKeepsTwoDecimals) {
    const struct {
        std::int64_t cents;
        std::string text;
    } cases[] = {
        {0, "0.00"},
        {5, "0.05"},
        {100, "1.00"},
        {9500, "95.00"},
        {99999, "999.99"},
        {100000, "1,000.00"},
        {1000000, "10,000.00"},
        {123456789, "1,234,567.89"},
        {-150, "-1.50"},
        {-5, "-0.05"},
        {-100000, "-1,000.00"},
        {std::numeric_limits<std::int64_t>::max(), "92,233,720,368,547,758.07"},
        {std::numeric_limits<std::int64_t>::min(), "-92,233,720,368,547,758.08"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_money(c.cents), c.text) << c.cents;
}

TEST(PaperText, StoredTimesAreShownInCairoTime) {
    test_support::ScopedEnv tz("TZ", "Africa/Cairo");
    const struct {
        std::string stored;
        std::string shown;
    } cases[] = {
        // The database form is UTC; Cairo is UTC+2 in winter, UTC+3 in summer time.
        {"2026-03-05 21:07:44", "05/03/2026  11:07 م"},
        {"2026-03-05 09:59:59", "05/03/2026  11:59 ص"},
        {"2026-03-05 10:00:00", "05/03/2026  12:00 م"},
        {"2026-03-05 22:30:00", "06/03/2026  12:30 ص"},
        {"2026-07-15 12:00:00", "15/07/2026  03:00 م"},
        // RFC 3339 is read with its own offset.
        {"2026-03-05T21:07:44+02:00", "05/03/2026  09:07 م"},
        {"2026-03-05t19:07:44.123456Z", "05/03/2026  09:07 م"},
        {"2026-03-05 19:07:44-01:30", "05/03/2026  10:37 م"},
        // Not a time: printed as stored.
        {"yesterday", "yesterday"},
        {"", ""},
        {"2026-02-30 10:00:00", "2026-02-30 10:00:00"},
        {"2026-03-05 21:07", "2026-03-05 21:07"},
        {"2026-03-05T21:07:44", "2026-03-05T21:07:44"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_receipt_datetime(c.stored), c.shown) << c.stored;
}

TEST(PaperText, PaymentMethodLabelsAreExact) {
    const struct {
        std::string method;
        std::string label;
    } cases[] = {
        {"CASH", "كاش"},
        {"CREDIT_CARD", "فيزا"},
        {"BANK_TRANSFER", "تحويل بنكي"},
        {"INSTAPAY", "إنستاباي"},
        {"WALLET", "فودافون كاش"},
        {"ONLINE_PAID", "مدفوع أونلاين"},
        {"BALANCE", "رصيد"},
        {"MIXED", "متعدد"},
        {"cash", "أخرى"},
        {"CASH ", "أخرى"},
        {"", "أخرى"},
    };
    for (const auto& c : cases) EXPECT_EQ(payment_method_label(c.method), c.label) << c.method;
}

}  // namespace
