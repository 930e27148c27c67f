/*
 * Records supplier payments against a migrated database and compares what comes back with the
 * ledger, drawer, invoice and audit rows left behind. The fixture supplies people, one supplier
 * and one shift; a builder makes requests, and two helpers either record them or return the
 * refusal's text. Payments within a test add up on the same supplier and drawer, so the expected
 * totals depend on the order of the calls. The last test leaves payments aside and checks the
 * payables summary, including a total too large for 64 bits.
 */
#include "application/purchasing/payments.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/purchasing/suppliers.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/shift_rows.hpp"

namespace {

using purchasing::CashDrawerSource;
using purchasing::RecordSupplierPaymentDto;
using test_support::error_text;
using test_support::insert_shift;

// The members initialise in declaration order and lean on earlier ones: cashier_id feeds both the
// cashier's session and the shift, and supplier and shift need the inherited conn. Moving shift
// above cashier_id would read an id that is not set yet.
class SupplierPayments : public test_support::MigratedFile {
protected:
    std::int64_t owner_id = add_user("boss", "OWNER");
    std::int64_t cashier_id = add_user("c", "CASHIER");
    std::int64_t other_id = add_user("o", "CASHIER");
    auth::SessionUser owner = caller(owner_id);
    // This cashier can pay from their own drawer in the first test, so the later refusal on
    // another cashier's drawer turns on whose drawer it is, not on the screens held.
    auth::SessionUser cashier = caller_with_screens(cashier_id, {"POS", "PURCHASES"});
    std::int64_t supplier = test_support::seed_supplier(*conn, {.name = "Dairy Co"});
    std::int64_t shift =
        insert_shift(*conn, {.cashier_id = cashier_id, .opening_cash_cents = 5000});
    // Google Test builds a new fixture for each test, so the count restarts and the first request
    // of a test carries "pay-1".
    int keys = 0;

    // Takes a fresh key on every call, even for a request that is never recorded, so a key clash
    // happens only where a test sets one. It leaves shift_id and the invoice unset; tests fill
    // them in afterwards.
    RecordSupplierPaymentDto pay(std::string method, std::int64_t amount,
                                 std::optional<std::string> source = std::nullopt) {
        RecordSupplierPaymentDto in{.supplier_id = supplier,
                                    .payment_method = std::move(method),
                                    .amount_cents = amount,
                                    .idempotency_key = "pay-" + std::to_string(++keys)};
        // Without a source the field stays absent, which is what the case of cash without a source
        // relies on.
        if (source) in.cash_drawer_source = CashDrawerSource{*source};
        return in;
    }
    // A null who means the owner, so tests name a user only when the cashier is paying.
    purchasing::SupplierPaymentDto record(const RecordSupplierPaymentDto& in,
                                          const auth::SessionUser* who = nullptr) {
        return purchasing::record_supplier_payment(*conn, who ? *who : owner, in);
    }
    // Tries the payment for real: one that goes through by mistake is written and also fails the
    // text comparison, since there is no error message to return.
    std::string refusal(const RecordSupplierPaymentDto& in,
                        const auth::SessionUser* who = nullptr) {
        return error_text([&] { record(in, who); });
    }
    // Payments lower this figure, so it turns negative once more has been paid than was owed; the
    // fixture's supplier starts at 0.
    std::int64_t balance() {
        return purchasing::get_supplier(*conn, supplier).current_balance_cents;
    }
    // Recomputed from the database at each call: opening cash less what was paid out, here 5000 -
    // 1500 = 3500 after the first payment.
    std::int64_t drawer() { return shifts::expected_drawer_cash(*conn, shift).expected_cash_cents; }
};

TEST_F(SupplierPayments, TheFourMethodsWithTheirLedgerAndDrawer) {
    // The cashier pays from their own open shift's drawer, found without naming it.
    auto drawer_cash = pay("CASH", 1500, "CASHIER_DRAWER");
    // The blanks around the note are trimmed before storing, as the check for "milk" below shows.
    drawer_cash.notes = "  milk  ";
    const auto p1 = record(drawer_cash, &cashier);
    EXPECT_EQ(p1.shift_id, shift);
    EXPECT_EQ(p1.cash_drawer_source, "CASHIER_DRAWER");
    EXPECT_EQ(p1.notes, "milk");
    EXPECT_EQ(p1.supplier_name, "Dairy Co");
    EXPECT_EQ(drawer(), 3500);
    // No filter is needed because this payment made the table's only movement; a movement added
    // earlier in the test would make the query ambiguous.
    EXPECT_EQ(text("SELECT reason FROM cash_drawer_movements"),
              "Supplier Payment #" + p1.payment_number + ": Dairy Co");
    EXPECT_EQ(balance(), -1500);

    auto safe = pay("CASH", 1000, "EXTERNAL_SAFE");
    // Names a shift on purpose, here and on the transfer below: payments that do not touch a
    // drawer drop it and come back with no shift.
    safe.shift_id = shift;
    const auto p2 = record(safe);
    EXPECT_FALSE(p2.shift_id.has_value()) << "no drawer behind a safe";
    auto transfer = pay("BANK_TRANSFER", 700);
    transfer.shift_id = shift;
    const auto p3 = record(transfer);
    EXPECT_FALSE(p3.shift_id.has_value());
    EXPECT_FALSE(p3.cash_drawer_source.has_value());
    const auto p4 = record(pay("CHECK", 300));
    EXPECT_EQ(p4.payment_method, "CHECK");
    EXPECT_EQ(drawer(), 3500) << "only drawer cash leaves the drawer";
    EXPECT_EQ(count("cash_drawer_movements"), 1);
    // Equal in size to the drawer's 3500 only by chance: this is 1500 + 1000 + 700 + 300 paid,
    // while the drawer is 5000 - 1500.
    EXPECT_EQ(balance(), -3500);
    // Each pair is the amount and the balance after it, so the second reads -1500 - 1000 = -2500.
    // The inner ORDER BY feeds the rows to group_concat in the order they were written.
    EXPECT_EQ(text("SELECT group_concat(amount_cents || ':' || balance_after_cents, ' ') FROM "
                   "(SELECT * FROM supplier_ledger ORDER BY id)"),
              "-1500:-1500 -1000:-2500 -700:-3200 -300:-3500");
    // Compared as text, so the order of the keys matters too. The raw literal ends just after the
    // opening quote of the number, which the next literal closes.
    EXPECT_EQ(audits().back().details,
              R"({"payment_number":")" + p4.payment_number + R"(","amount_cents":300})");
    EXPECT_EQ(p4.payment_number.substr(0, 5), "SPAY-");
    // The five characters of the prefix leave fifteen for the rest of the number.
    EXPECT_EQ(p4.payment_number.size(), 20u);
}

// Refused requests share one database with a single accepted payment, so the row counts afterwards
// show whether a refusal left anything behind.
TEST_F(SupplierPayments, RefusalsWriteNothing) {
    // Both shifts belong to the other cashier: one is closed, and the open one holds 900 cents,
    // for the refusal by role and for the manager's payment at the end.
    const auto closed = insert_shift(*conn, {.cashier_id = other_id, .status = "CLOSED"});
    const auto others = insert_shift(*conn, {.cashier_id = other_id, .opening_cash_cents = 900});
    record(pay("CHECK", 1));  // takes "pay-1"
    auto reused = pay("CHECK", 5);
    reused.idempotency_key = "pay-1";
    auto closed_drawer = pay("CASH", 10, "CASHIER_DRAWER");
    closed_drawer.shift_id = closed;
    auto others_drawer = pay("CASH", 10, "CASHIER_DRAWER");
    others_drawer.shift_id = others;
    // One cent over the 5000 in the drawer. The shift is named because the owner has none of their
    // own, which would be refused first with another message.
    auto above = pay("CASH", 5001, "CASHIER_DRAWER");
    above.shift_id = shift;
    auto bad_source = pay("CHECK", 10, "EXTERNAL_SAFE");
    const auto inactive = test_support::seed_supplier(*conn, {.name = "Gone", .is_active = false});
    auto to_inactive = pay("CHECK", 10);
    to_inactive.supplier_id = inactive;
    struct Case {
        const char* what;
        RecordSupplierPaymentDto in;
        // Null stands for the owner, as in record().
        const auth::SessionUser* who;
        std::string text;
    };
    const std::vector<Case> cases{
        {"amount 0", pay("CHECK", 0), nullptr, "Financial amount cannot be negative"},
        {"cash in small letters", pay("cash", 10), nullptr,
         "Invalid payment configuration: Unknown payment method: cash"},
        {"cash without a source", pay("CASH", 10), nullptr,
         "Invalid payment configuration: CASH supplier payment must specify cash_drawer_source "
         "('CASHIER_DRAWER' or 'EXTERNAL_SAFE')"},
        {"a cheque with a source", bad_source, nullptr,
         "Invalid payment configuration: Non-cash payments (BANK_TRANSFER/CHECK) cannot specify "
         "cash_drawer_source"},
        {"an owner without a shift of their own", pay("CASH", 10, "CASHIER_DRAWER"), nullptr,
         "Active shift required for operation"},
        {"a closed shift", closed_drawer, nullptr, "Active shift required for operation"},
        {"a cashier on another cashier's drawer", others_drawer, &cashier,
         "Access denied: Manager privilege required for this operation"},
        {"more than the drawer holds", above, nullptr,
         "Insufficient cash in drawer: available 5000 cents, requested 5001 cents"},
        {"a used key", reused, nullptr, "Payment with idempotency key 'pay-1' already exists"},
        {"an inactive supplier", to_inactive, nullptr,
         fmt::format("Supplier with ID {} is inactive", inactive)},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.in, c.who), c.text) << c.what;
    // The one payment and one ledger row belong to the 1 cent cheque recorded at the start; the
    // ten refusals added nothing.
    EXPECT_EQ(count("supplier_payments"), 1);
    EXPECT_EQ(count("supplier_ledger"), 1);
    EXPECT_EQ(count("cash_drawer_movements"), 0);

    // A manager may pay from another cashier's open drawer, up to exactly what it holds.
    auto exact = pay("CASH", 900, "CASHIER_DRAWER");
    exact.shift_id = others;
    EXPECT_EQ(record(exact, nullptr).shift_id, others);
    // 900 - 900 leaves 0, so paying out the full content is allowed and only an amount above it is
    // refused.
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, others).expected_cash_cents, 0);
}

// With 4000 paid, 6000 remains. The amounts sit just below, at and just above that: 5999 leaves
// the invoice partially paid, 6000 settles it and 6001 is refused.
TEST_F(SupplierPayments, AgainstAnInvoiceOfTenThousandWithFourThousandPaid) {
    // Seeds a new invoice for each amount, since a payment on a shared one would shrink the
    // remainder the next amount is measured against.
    const auto seed = [&] {
        return test_support::seed_invoice(*conn, {.supplier_id = supplier,
                                                  .created_by = owner_id,
                                                  .paid_cents = 4000,
                                                  .payment_status = "PARTIALLY_PAID"});
    };
    struct Case {
        std::int64_t amount;
        std::string status;  // empty: refused
    };
    for (const auto& c : std::vector<Case>{{5999, "PARTIALLY_PAID"}, {6000, "PAID"}, {6001, ""}}) {
        const auto invoice = seed();
        auto in = pay("BANK_TRANSFER", c.amount);
        in.purchase_invoice_id = invoice;
        const auto where = " WHERE id = " + std::to_string(invoice);
        if (c.status.empty()) {
            EXPECT_EQ(refusal(in),
                      "Invoice payment exceeds remaining balance: remaining 6000 "
                      "cents, attempted 6001 cents");
            // The refused payment must leave the invoice's paid amount at its seeded 4000.
            EXPECT_EQ(value("SELECT paid_amount_cents FROM purchase_invoices" + where), 4000);
            continue;
        }
        EXPECT_EQ(record(in).purchase_invoice_id, invoice);
        EXPECT_EQ(text("SELECT payment_status FROM purchase_invoices" + where), c.status)
            << c.amount;
        EXPECT_EQ(value("SELECT paid_amount_cents FROM purchase_invoices" + where),
                  4000 + c.amount);
    }
    // 5999 + 6000; neither the refused 6001 nor the seeding of the invoices moved the supplier's
    // balance.
    EXPECT_EQ(balance(), -11999);

    const auto draft = test_support::seed_invoice(
        *conn, {.supplier_id = supplier, .created_by = owner_id, .status = "DRAFT"});
    // This invoice is a draft as well, yet the refusal expected below speaks of the supplier, so
    // ownership is checked before the invoice's state.
    const auto theirs = test_support::seed_invoice(
        *conn, {.supplier_id = test_support::seed_supplier(*conn, {.name = "Other"}),
                .created_by = owner_id,
                .status = "DRAFT"});
    auto on_draft = pay("CHECK", 10);
    on_draft.purchase_invoice_id = draft;
    EXPECT_EQ(
        refusal(on_draft),
        "Invalid inventory adjustment: Cannot pay invoice in 'DRAFT' state; must be RECEIVED");
    auto on_theirs = pay("CHECK", 10);
    on_theirs.purchase_invoice_id = theirs;
    EXPECT_EQ(refusal(on_theirs), fmt::format("Invalid inventory adjustment: Invoice {} does not "
                                              "belong to supplier {}",
                                              theirs, supplier));
}

TEST_F(SupplierPayments, ThePayablesSummary) {
    // The fixture's own supplier is the one counted, and it counts again in the 3 below.
    EXPECT_EQ(purchasing::get_payable_summary(*conn).active_suppliers_count, 1);
    test_support::seed_supplier(*conn, {.name = "Advance", .balance_cents = -500});
    test_support::seed_supplier(*conn, {.name = "Old", .balance_cents = 700, .is_active = false});
    test_support::seed_supplier(*conn, {.name = "Owed", .balance_cents = 1200});
    // Only RECEIVED invoices enter the counts: the draft and the cancelled one are UNPAID too, yet
    // the unpaid count stays at 2.
    for (const auto& [status, pay_status] :
         std::vector<std::pair<std::string, std::string>>{{"RECEIVED", "UNPAID"},
                                                          {"RECEIVED", "UNPAID"},
                                                          {"RECEIVED", "PARTIALLY_PAID"},
                                                          {"RECEIVED", "PAID"},
                                                          {"DRAFT", "UNPAID"},
                                                          {"CANCELLED", "UNPAID"}}) {
        test_support::seed_invoice(*conn, {.supplier_id = supplier,
                                           .created_by = owner_id,
                                           .status = status,
                                           .payment_status = pay_status});
    }
    const auto s = purchasing::get_payable_summary(*conn);
    // 700 + 1200: the advance of -500 is not set off against the debts, and the inactive
    // supplier's debt still counts.
    EXPECT_EQ(s.total_outstanding_payables_cents, 1900);
    // The fixture's supplier, Advance and Owed; Old is inactive and left out here although its
    // balance is in the total.
    EXPECT_EQ(s.active_suppliers_count, 3);
    EXPECT_EQ(s.unpaid_invoices_count, 2);
    EXPECT_EQ(s.partially_paid_invoices_count, 1);
    // Balances whose sum leaves the 64-bit range fail the summary instead of answering 0,
    // naming the row of the largest.
    const auto huge =
        test_support::seed_supplier(*conn, {.name = "Huge", .balance_cents = INT64_MAX});
    EXPECT_EQ(error_text([&] { purchasing::get_payable_summary(*conn); }),
              fmt::format("Stored row cannot be totalled: Payables total exceeds i64 bounds; "
                          "correct suppliers row {} (current_balance_cents)",
                          huge));
}

}  // namespace
