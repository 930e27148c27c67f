// A sale killed half-way (kill -9 of the selling process inside its transaction) leaves nothing
// behind, and its retry after the restart stores it exactly once.

#include <csignal>
#include <cstdint>
#include <string>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "application/checkout/sale_service.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "sale_fixture.hpp"

namespace sale_test {
namespace {

int g_signal_fd = -1;

// Called by a trigger in the child's transaction: tells the parent where the child stands,
// then waits for its end.
void stop_here(sqlite3_context* ctx, int, sqlite3_value**) {
    const char byte = 'x';
    if (::write(g_signal_fd, &byte, 1) != 1) ::_exit(3);
    for (;;) ::pause();
    sqlite3_result_null(ctx);
}

class SaleCrash : public SaleDb {};

TEST_F(SaleCrash, AKilledSaleLeavesNothingAndItsRetryStoresItOnce) {
    const auto r = request({large_latte(), croissants(2)}, {{"CASH", 5000}, {"WALLET", 5000}},
                           "crash-1");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        g_signal_fd = fds[1];
        try {
            auto own = connection::open_connection(db_path());
            if (sqlite3_create_function(own->raw(), "stop_here", 0, SQLITE_UTF8, nullptr,
                                        &stop_here, nullptr, nullptr) != SQLITE_OK) {
                ::_exit(4);
            }
            // After the order, lines, stock and the first tender with its pay-in are written.
            own->exec(
                "CREATE TEMP TRIGGER stop_at_second_tender AFTER INSERT ON payments "
                "WHEN NEW.payment_method = 'WALLET' BEGIN SELECT stop_here(); END;");
            checkout::complete_sale(*own, cashier, {}, r);
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(6);
    }
    ::close(fds[1]);
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1) << "the child never reached the second tender";
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The restart: a new connection to the file, as start-up opens it.
    conn.reset();
    conn = connection::open_connection(db_path());
    for (const char* table : {"orders", "order_items", "order_item_modifiers", "payments",
                              "cash_drawer_movements", "raw_material_movements"}) {
        EXPECT_EQ(count(table), 0) << table;
    }
    EXPECT_EQ(value("SELECT stock FROM products WHERE id = " + std::to_string(croissant)), 10);
    EXPECT_EQ(value("SELECT current_value FROM sequences WHERE name = 'order_number'"), 1000);

    const auto sale = checkout::complete_sale(*conn, cashier, {}, r);
    const auto retry = checkout::complete_sale(*conn, cashier, {}, r);
    EXPECT_EQ(sale.order_number, "ORD-1001");
    EXPECT_EQ(retry.order_id, sale.order_id);
    EXPECT_EQ(count("orders"), 1);
    EXPECT_EQ(count("order_items"), 2);
    EXPECT_EQ(count("payments"), 2);
    EXPECT_EQ(count("cash_drawer_movements"), 1);
    EXPECT_EQ(value("SELECT stock FROM products WHERE id = " + std::to_string(croissant)), 8);
}

}  // namespace
}  // namespace sale_test
