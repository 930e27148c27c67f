// The customers screen's list: the search box and the stayed-away mode.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/customers/list.hpp"
#include "customers_fixture.hpp"

namespace {

using namespace customers_test;

class CustomerList : public CustomersDb {
protected:
    std::vector<std::int64_t> ids(const std::vector<customers::CustomerDto>& list) {
        std::vector<std::int64_t> out;
        for (const auto& c : list) out.push_back(c.id);
        return out;
    }

    std::vector<std::int64_t> search(const std::optional<std::string>& text,
                                     std::uint32_t cap = 300) {
        return ids(customers::list_customers(*conn, text, cap, clerk));
    }

    std::vector<std::int64_t> away(std::int64_t days) {
        return ids(customers::inactive_customer_ids(*conn, days, 300, clerk));
    }

    // An order `days_ago` before now in the SQL time form, or in RFC 3339 with `rfc`.
    std::int64_t order_ago(std::int64_t customer, double days_ago,
                           const std::string& status = "COMPLETED", bool rfc = false) {
        const auto at = db::query_value<std::string>(
            *conn,
            rfc ? "SELECT strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', ?1)"
                : "SELECT datetime('now', ?1)",
            fmt::format("-{} days", days_ago));
        return add_order(customer, status, 100, *at);
    }
};

TEST_F(CustomerList, SearchMatchesNamesAsTypedAndPhonesByTheirAsciiDigits) {
    const auto mona = add_customer("01011112222", "Mona Adel");
    const auto ahmed = add_customer("01233334444", "أحمد");
    const auto nameless = add_customer("01555556666", "");
    const struct {
        std::optional<std::string> text;
        std::vector<std::int64_t> found;  // in list order; all three share one creation time
    } cases[] = {
        {std::nullopt, {mona, ahmed, nameless}},
        {"   ", {mona, ahmed, nameless}},
        {"  mona ", {mona}},  // trimmed, Latin case ignored
        {"MONA", {mona}},
        {"احمد", {}},  // the plain alef does not find the hamza
        {"أحمد", {ahmed}},
        {"01-2", {ahmed}},  // digits only: 012
        {"٠١٢", {}},        // Arabic-Indic digits are not phone digits here
        {"2222", {mona}},
        {"%", {mona, ahmed, nameless}},
        {"_", {mona, ahmed}},  // any one character: not the empty name
    };
    for (const auto& c : cases) {
        auto found = search(c.text);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.text.value_or("<none>");
    }
    EXPECT_EQ(error_text([&] { customers::list_customers(*conn, "x", 300, cashier); }),
              kScreenDenied);
}

TEST_F(CustomerList, SearchOrdersByLastActivityAcrossBothTimeFormsAndCaps) {
    const auto early = add_customer("01000000001", "a");
    const auto late = add_customer("01000000002", "b");
    const auto fresh = add_customer("01000000003", "c");
    db::run(*conn, "UPDATE customers SET created_at = '2024-06-01T00:00:00+00:00' WHERE id = ?1",
            fresh);
    // Same day: by text the RFC 3339 time would look later; by time the SQL one is.
    add_order(early, "COMPLETED", 100, "2024-05-01T08:00:00+00:00");
    add_order(late, "CANCELLED", 100, "2024-05-01 12:00:00");  // any status places a customer
    EXPECT_EQ(search(std::nullopt), (std::vector<std::int64_t>{fresh, late, early}));
    EXPECT_EQ(search(std::nullopt, 0), (std::vector<std::int64_t>{fresh}));  // 0 counts as 1
    EXPECT_EQ(search(std::nullopt, 2), (std::vector<std::int64_t>{fresh, late}));
}

TEST_F(CustomerList, TheListStopsAt300AndTheServiceAt500) {
    for (int i = 0; i < 520; ++i) add_customer(fmt::format("010{:08}", i), "x");
    EXPECT_EQ(search(std::nullopt).size(), 300u);
    EXPECT_EQ(search(std::nullopt, 100000).size(), 500u);
}

TEST_F(CustomerList, StayedAwayListsThoseWhoseLastCompletedOrderIsOlder) {
    const auto gone = add_customer("01000000001", "gone");
    const auto regular = add_customer("01000000002", "regular");
    const auto never = add_customer("01000000003", "never");
    const auto long_gone = add_customer("01000000004", "long gone");
    order_ago(gone, 31, "COMPLETED", true);
    order_ago(gone, 1, "CANCELLED");  // other statuses neither list nor keep off
    order_ago(gone, 0.5, "PENDING");
    order_ago(regular, 40);
    order_ago(regular, 10, "COMPLETED", true);
    order_ago(never, 90, "CANCELLED");
    order_ago(long_gone, 4000);

    EXPECT_EQ(away(30), (std::vector<std::int64_t>{gone, long_gone}));
    EXPECT_EQ(away(5), (std::vector<std::int64_t>{regular, gone, long_gone}));
    EXPECT_EQ(away(5000), (std::vector<std::int64_t>{long_gone}));  // 3650 days
    // Below 1 counts as one day: an order of yesterday noon is already away.
    EXPECT_EQ(away(-3), away(1));
    EXPECT_EQ(error_text([&] { customers::inactive_customer_ids(*conn, 30, 300, cashier); }),
              kScreenDenied);
    EXPECT_EQ(customers::inactive_customer_ids(*conn, 30, 300, owner).size(), 2u);
}

}  // namespace
