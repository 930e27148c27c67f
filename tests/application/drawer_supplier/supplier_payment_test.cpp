/*
 * Pays suppliers out of a cashier's drawer against a migrated database, then reads back the
 * payment, drawer movement, supplier ledger, audit row and expected cash that each payment should
 * leave. The fixture opens one shift holding 15000 cents, and the tests send requests through
 * `pay` or, where a refusal is expected, compare the error text through `refusal`. Rows build up
 * within a test, so later counts and balances depend on the earlier calls. The last test takes
 * finished payments further and links them to purchase invoices.
 */
#include "application/drawer_supplier/supplier_payment.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/purchasing/suppliers.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/shift_rows.hpp"

namespace {

using drawer_supplier::DrawerSupplierPaymentDto;
using test_support::error_text;
using test_support::insert_shift;

// Members are initialised in declaration order, after the base class: the user ids must come
// before the callers and the shift built from them. The cashier is given the POS screen alone,
// while the manager has SUPPLIERS, which decides who may create a supplier by name.
class DrawerSupplierPayment : public test_support::MigratedFile {
protected:
    std::int64_t manager_id = add_user("m", "MANAGER");
    std::int64_t cashier_id = add_user("c", "CASHIER");
    auth::SessionUser manager = caller_with_screens(manager_id, {"SUPPLIERS", "PURCHASES"});
    auth::SessionUser cashier = caller_with_screens(cashier_id, {"POS"});
    std::int64_t supplier = test_support::seed_supplier(*conn, {.name = "Dairy Co"});
    // This is the drawer a cashier's payment falls back on when the request names no shift; its
    // 15000 cents are the limit the first test works against.
    std::int64_t shift =
        insert_shift(*conn, {.cashier_id = cashier_id, .opening_cash_cents = 15000});

    purchasing::SupplierPaymentDto pay(const auth::SessionUser& who, DrawerSupplierPaymentDto in) {
        return drawer_supplier::pay_supplier_from_drawer(*conn, in, who);
    }
    // The payment itself is discarded, so a request that unexpectedly goes through shows up as a
    // text mismatch in the calling test.
    std::string refusal(const auth::SessionUser& who, DrawerSupplierPaymentDto in) {
        return error_text([&] { pay(who, in); });
    }
};

TEST_F(DrawerSupplierPayment, ACashierPaysFromTheirDrawerUpToWhatItHolds) {
    // One cent over the 15000 held is refused, and the exact amount passes next. The later balance
    // of 0 also shows that the refused try took nothing.
    EXPECT_EQ(refusal(cashier, {.supplier_id = supplier, .amount_cents = 15001}),
              "Insufficient cash in drawer: available 15000 cents, requested 15001 cents");
    const auto p = pay(cashier, {.supplier_id = supplier, .amount_cents = 15000, .notes = " x "});
    // The request named no shift, so this one was found from the calling cashier.
    EXPECT_EQ(p.shift_id, shift);
    EXPECT_EQ(p.payment_method, "CASH");
    EXPECT_EQ(p.notes, "x");
    EXPECT_EQ(shifts::expected_drawer_cash(*conn, shift).expected_cash_cents, 0);
    EXPECT_EQ(text("SELECT reason FROM cash_drawer_movements"),
              "دفع لمورد: Dairy Co (" + p.payment_number + ")");
    // The supplier owed nothing and was owed nothing, so paying 15000 moves the balance to -15000:
    // a payment lowers what is owed and may take it below zero. The ledger note is built from the
    // payment number and does not carry the caller's "x".
    EXPECT_EQ(text("SELECT notes || ' ' || balance_after_cents FROM supplier_ledger"),
              "Payment #" + p.payment_number + " (cashier drawer) -15000");
    // Doubled braces are fmt's escape for literal ones; the single pair takes the shift id.
    EXPECT_EQ(audits().back().details,
              fmt::format(R"({{"amountCents":15000,"shiftId":{},"shiftStatus":"OPEN",)"
                          R"("supplier":"Dairy Co"}})",
                          shift));
}

TEST_F(DrawerSupplierPayment, AReplayAnswersTheSamePaymentOnlyForTheSameRequest) {
    // Baseline for all the replays below: each case copies this request and changes one thing, so
    // a refusal can be put down to that change.
    const DrawerSupplierPaymentDto in{.supplier_id = supplier,
                                      .amount_cents = 500,
                                      .notes = "فاتورة الصبح",
                                      .shift_id = shift,
                                      .idempotency_key = "drawer-1"};
    const auto first = pay(cashier, in);
    const auto again = pay(cashier, in);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.payment_number, first.payment_number);
    auto by_name = in;  // the name of the stored supplier in other letter case
    by_name.supplier_id.reset();
    by_name.supplier_name = "dairy co";
    EXPECT_EQ(pay(cashier, by_name).id, first.id);
    // Three calls with one key have left one payment and one movement, so a replay takes no cash a
    // second time.
    EXPECT_EQ(count("supplier_payments"), 1);
    EXPECT_EQ(count("cash_drawer_movements"), 1);

    // Keys already held by payments that took nothing from a drawer, of the same content.
    for (const auto* held : {"'BANK_TRANSFER', NULL", "'CASH', 'EXTERNAL_SAFE'"}) {
        // `held` does two jobs. Spliced into the SQL it supplies two column values, e.g.
        // BANK_TRANSFER and NULL; bound as ?1 it is also the idempotency key and the tail of the
        // payment number. Supplier, shift, amount, note and user equal those of `in`, so method
        // and cash source are what set these rows apart from a drawer payment.
        db::run(*conn,
                std::string("INSERT INTO supplier_payments (payment_number, supplier_id, "
                            "payment_method, cash_drawer_source, shift_id, amount_cents, "
                            "idempotency_key, notes, user_id) VALUES ('SPAY-' || ?1, ?2, ") +
                    held + ", ?3, 500, ?1, ?4, ?5)",
                std::string(held), supplier, shift, *in.notes, cashier_id);
    }
    const auto other_supplier = test_support::seed_supplier(*conn, {.name = "Beans Co"});
    const auto other_shift = insert_shift(*conn, {.cashier_id = manager_id});
    // `change` edits a copy of the baseline request. A null `who` means the cashier, so a case
    // names a caller just when the caller is the difference.
    struct Case {
        const char* what;
        std::function<void(DrawerSupplierPaymentDto&)> change;
        const auth::SessionUser* who = nullptr;
    };
    const std::vector<Case> cases = {
        {"another amount", [](auto& r) { r.amount_cents = 600; }},
        {"another caller", [](auto&) {}, &manager},
        {"another supplier id", [&](auto& r) { r.supplier_id = other_supplier; }},
        {"another supplier name",
         [](auto& r) {
             // The id is cleared so that the name alone picks the supplier.
             r.supplier_id.reset();
             r.supplier_name = "Beans Co";
         }},
        {"another shift", [&](auto& r) { r.shift_id = other_shift; }},
        {"another note", [](auto& r) { r.notes = "فاتورة الضهر"; }},
        {"no note", [](auto& r) { r.notes.reset(); }},
        {"a bank transfer's key", [](auto& r) { r.idempotency_key = "'BANK_TRANSFER', NULL"; }},
        {"safe cash's key", [](auto& r) { r.idempotency_key = "'CASH', 'EXTERNAL_SAFE'"; }},
    };
    for (const auto& c : cases) {
        auto r = in;
        c.change(r);
        // The stored payment is not returned on a mismatch: a reused key with different content is
        // an error, whichever field differs.
        EXPECT_EQ(refusal(c.who ? *c.who : cashier, r), "الدفعة دي اتسجلت قبل كده ببيانات تانية.")
            << c.what;
    }
    // Three payments are the first one plus the two inserted by SQL. Those inserts bypassed the
    // service, so movements and ledger rows stay at one each.
    EXPECT_EQ(count("supplier_payments"), 3);
    EXPECT_EQ(count("cash_drawer_movements"), 1);
    EXPECT_EQ(count("supplier_ledger"), 1);

    // A blank key is a new payment each time.
    pay(cashier, {.supplier_id = supplier, .amount_cents = 1, .idempotency_key = "  "});
    // Leaving the key out acts like the blank key above: two more rows, 3 + 2 = 5. Had "  " been
    // stored as a real key, a second blank request would have collided with it.
    pay(cashier, {.supplier_id = supplier, .amount_cents = 1});
    EXPECT_EQ(count("supplier_payments"), 5);

    // On a closed shift the stored note carries the closing suffix; the retry sends the note of
    // the first try, and gets the same payment back, with a note or without one.
    const auto closed = insert_shift(*conn, {.cashier_id = cashier_id,
                                             .opening_cash_cents = 1000,
                                             .status = "CLOSED",
                                             .closed_at = "2026-03-01 16:00:00"});
    // The suffix goes in parentheses after a note, and stands alone without them when no note was
    // sent.
    const struct {
        std::optional<std::string> note;
        std::string stored;
    } late_cases[] = {
        {"فاتورة الليل", fmt::format("فاتورة الليل (اتسجلت بعد تقفيل الوردية #{})", closed)},
        {std::nullopt, fmt::format("اتسجلت بعد تقفيل الوردية #{}", closed)},
    };
    for (const auto& c : late_cases) {
        // Building the key from the expected note gives the two cases different keys, so neither
        // replays the other.
        const DrawerSupplierPaymentDto late{.supplier_id = supplier,
                                            .amount_cents = 700,
                                            .notes = c.note,
                                            .shift_id = closed,
                                            .idempotency_key = "late " + c.stored};
        // The shift opened with 1000 and the two cases take 700 each, 1400 in all; a closed shift
        // is not held to the cash it has.
        const auto first_late = pay(manager, late);
        EXPECT_EQ(first_late.notes, c.stored);
        // The request still carries the bare note while the row holds the suffixed one, so the
        // comparison has to allow for the suffix.
        EXPECT_EQ(pay(manager, late).id, first_late.id) << c.stored;
        auto other = late;
        other.notes = "فاتورة تانية";
        EXPECT_EQ(refusal(manager, other), "الدفعة دي اتسجلت قبل كده ببيانات تانية.") << c.stored;
    }
    // Five from before plus one for each late case; the retries and refusals added none.
    EXPECT_EQ(count("supplier_payments"), 7);
}

TEST_F(DrawerSupplierPayment, ANewSupplierIsCreatedOnlyForTheSuppliersScreen) {
    // Blanks at both ends and a run of three inside: the stored name should come out as "Fresh
    // Farm".
    const std::string typed = "  Fresh   Farm ";
    EXPECT_EQ(refusal(cashier, {.supplier_name = typed, .amount_cents = 100}),
              "المورد ده مش متسجل. إضافة مورد جديد محتاجة صلاحية شاشة الموردين، فاطلب من المالك "
              "أو المدير يضيفه الأول.");
    // The refused cashier left no half-made supplier behind; this one is the fixture's.
    EXPECT_EQ(count("suppliers"), 1);
    // A known name in another letter case is paid by a cashier too.
    EXPECT_EQ(pay(cashier, {.supplier_name = " dairy  CO ", .amount_cents = 100}).supplier_id,
              supplier);
    // The manager has no shift of their own here, so the request names the cashier's.
    const auto p = pay(manager, {.supplier_name = typed, .amount_cents = 100, .shift_id = shift});
    EXPECT_EQ(p.supplier_name, "Fresh Farm");
    // A supplier created by the payment starts from zero, so 100 paid leaves -100.
    EXPECT_EQ(purchasing::get_supplier(*conn, p.supplier_id).current_balance_cents, -100);
    EXPECT_EQ(refusal(manager, {.amount_cents = 1, .shift_id = shift}),
              "اختار المورد أو اكتب اسمه.");
    EXPECT_EQ(
        refusal(manager,
                {.supplier_name = std::string(101, 'a'), .amount_cents = 1, .shift_id = shift}),
        "اسم المورد طويل.");
}

TEST_F(DrawerSupplierPayment, AClosedShiftForManagersOnlyAndItsExpectedCashFollows) {
    const auto closed = insert_shift(*conn, {.cashier_id = cashier_id,
                                             .opening_cash_cents = 1000,
                                             .status = "CLOSED",
                                             .closed_at = "2026-03-01 16:00:00"});
    // One cent is well within the 1000 in this drawer, so the refusal is about the role and not
    // the cash.
    EXPECT_EQ(refusal(cashier, {.supplier_id = supplier, .amount_cents = 1, .shift_id = closed}),
              "Access denied: Manager privilege required for this operation");
    const auto p =
        pay(manager, {.supplier_id = supplier, .amount_cents = 5000, .shift_id = closed});
    EXPECT_EQ(p.notes, fmt::format("اتسجلت بعد تقفيل الوردية #{}", closed));
    // The expected cash stored on the closed shift is brought up to date as well: 1000 - 5000 =
    // -4000.
    EXPECT_EQ(value("SELECT expected_cash_cents FROM shifts WHERE id = " + std::to_string(closed)),
              -4000);
    EXPECT_EQ(refusal(manager, {.supplier_id = supplier, .amount_cents = 0}),
              "المبلغ لازم يكون أكبر من صفر.");
    EXPECT_EQ(refusal(manager, {.supplier_id = supplier, .amount_cents = 1, .shift_id = 999}),
              "الوردية دي مش موجودة.");
}

TEST_F(DrawerSupplierPayment, LinkingToAReceivedInvoice) {
    const auto owner_id = add_user("boss", "OWNER");
    // The amounts are chosen to meet the total: 4000 + 6000 = 10000, leaving nothing for the extra
    // cent. All three payments, 10001 together, fit in the drawer's 15000.
    const auto invoice = test_support::seed_invoice(
        *conn, {.supplier_id = supplier, .created_by = owner_id, .total_cents = 10000});
    const auto draft = test_support::seed_invoice(
        *conn, {.supplier_id = supplier, .created_by = owner_id, .status = "DRAFT"});
    const auto small = pay(cashier, {.supplier_id = supplier, .amount_cents = 4000});
    const auto rest = pay(cashier, {.supplier_id = supplier, .amount_cents = 6000});
    const auto extra = pay(cashier, {.supplier_id = supplier, .amount_cents = 1});
    const auto link = [&](std::int64_t payment, std::int64_t inv) {
        return drawer_supplier::link_drawer_payment_to_invoice(*conn, payment, inv, manager);
    };
    // The first 15 characters are exactly "Access denied: ", so the rest of the message may change
    // without breaking this check.
    EXPECT_EQ(error_text([&] {
                  drawer_supplier::link_drawer_payment_to_invoice(*conn, small.id, invoice,
                                                                  cashier);
              }).substr(0, 15),
              "Access denied: ");
    EXPECT_EQ(error_text([&] { link(small.id, draft); }),
              "استلم الفاتورة الأول، وبعدين اربطها بالدفعة.");
    // The same payment links now, so neither refusal above marked it as used. With 4000 of 10000
    // covered the invoice becomes partly paid.
    EXPECT_EQ(link(small.id, invoice).purchase_invoice_id, invoice);
    EXPECT_EQ(
        text("SELECT payment_status FROM purchase_invoices WHERE id = " + std::to_string(invoice)),
        "PARTIALLY_PAID");
    EXPECT_EQ(error_text([&] { link(small.id, invoice); }), "الدفعة دي مربوطة بفاتورة بالفعل.");
    link(rest.id, invoice);
    EXPECT_EQ(
        text("SELECT payment_status FROM purchase_invoices WHERE id = " + std::to_string(invoice)),
        "PAID");
    // The message gives amounts in whole units with two decimals, so 1 cent reads 0.01. A payment
    // must fit entirely in the remainder; it is not split.
    EXPECT_EQ(error_text([&] { link(extra.id, invoice); }),
              "الدفعة (0.01) أكبر من المتبقي على الفاتورة (0.00).");
    // The three rows come from the three payments, which already moved the supplier's balance;
    // another row on linking would count the money twice.
    EXPECT_EQ(count("supplier_ledger"), 3) << "linking writes no ledger row";
    const auto unlinked = drawer_supplier::list_unlinked_drawer_payments(*conn, supplier);
    // ASSERT stops the test here on a wrong size, before `unlinked[0]` could read past the end.
    ASSERT_EQ(unlinked.size(), 1u);
    EXPECT_EQ(unlinked[0].id, extra.id);
}

}  // namespace
