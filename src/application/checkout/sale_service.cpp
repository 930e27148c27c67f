#include "application/checkout/sale_service.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/checkout/pricing.hpp"
#include "application/checkout/sale_fingerprint.hpp"
#include "application/checkout/sale_reads.hpp"
#include "application/checkout/sale_tx.hpp"
#include "application/checkout/texts.hpp"
#include "application/common/helpers.hpp"
#include "application/common/order_rows.hpp"
#include "application/customers/customers.hpp"
#include "application/printing/auto_jobs.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/store_settings/business.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace checkout {

namespace {

// The counter's tenders. ONLINE_PAID is the website's: the counter never offers it and a
// shift's figures have no place for it.
constexpr std::string_view kCounterMethods[] = {"CASH",     "CREDIT_CARD", "BANK_TRANSFER",
                                                "INSTAPAY", "WALLET",      "BALANCE"};

bool counter_method(std::string_view method) {
    for (auto m : kCounterMethods)
        if (m == method) return true;
    return false;
}

// The stored sale for a request id already used, when the content is the same (or the stored
// sale predates hashes); nothing for an unused id.
std::optional<CheckoutResultDto> stored_sale(db::Connection& conn, const std::string& id,
                                             const std::string& hash) {
    const auto stored = find_client_request(conn, id);
    if (!stored) return std::nullopt;
    if (stored->hash && *stored->hash != hash) throw core::AppError::IdempotencyConflict();
    return load_checkout_result(conn, stored->order_id);
}

void check_tenders(const CheckoutRequestDto& request, const SaleExtrasDto& extras,
                   std::int64_t grand_total) {
    if (request.payments.size() > static_cast<std::size_t>(kMaxTenders)) {
        throw core::AppError::Validation(core::texts::checkout::kTooManyTenders);
    }
    std::int64_t sum = 0;
    for (const auto& t : request.payments) {
        if (t.amount_cents <= 0) throw core::AppError::NegativeAmount();
        if (t.payment_method == "ONLINE_PAID") {
            throw core::AppError::Validation(core::texts::checkout::kMethodNotOffered);
        }
        if (!counter_method(t.payment_method)) {
            throw core::AppError::Database(core::texts::checkout::kUnsupportedMethod,
                                           t.payment_method);
        }
        if (t.payment_method == "BALANCE" && !extras.customer_id) {
            throw core::AppError::Validation(core::texts::checkout::kBalanceNeedsCustomer);
        }
        // Wrapped sums could match the total: two huge tenders and a small one must never pass.
        if (__builtin_add_overflow(sum, t.amount_cents, &sum)) {
            throw core::AppError::ArithmeticOverflow(core::texts::checkout::kPaymentTotalOverflow);
        }
    }
    if (sum != grand_total) throw core::AppError::PaymentAmountMismatch(grand_total, sum);
}

}  // namespace

CheckoutResultDto complete_sale(db::Connection& conn, const auth::SessionUser& user,
                                const SaleExtrasDto& extras, const CheckoutRequestDto& request) {
    // One write transaction from the first read to the last row, as the sale's rows written
    // bare take it: the checks read the very state the sale is written into, so nothing read
    // needs checking again under the write lock, and the file's locks are taken and dropped
    // once per sale rather than once for the reads and again for the write. A second
    // submission of the same request waits for the lock and then finds the first one stored.
    db::Transaction tx(conn);

    // The stored sale answers its own retry first: a cashier whose shift was closed in between
    // must still get the receipt of the sale that went through, not a refusal.
    std::optional<std::string> hash;
    if (request.client_request_id) {
        hash = request_hash(extras, user.user_id, request);
        if (auto stored = stored_sale(conn, *request.client_request_id, *hash)) {
            tx.commit();
            forensic_log::log_event("INFO", kComponent, "idempotent_replay", std::nullopt,
                                    fmt::format("Replaying existing order {} for "
                                                "client_request_id {}",
                                                stored->order_id, *request.client_request_id));
            return *stored;
        }
    }

    const auto shift = shifts::resolve_active_shift(conn, user);
    if (!shift) throw core::AppError::ActiveShiftRequired();

    const CartDto cart = recalculate_cart(
        conn, RecalculateCartDto{request.items, request.discount_cents}, extras, true);

    std::optional<std::string> customer_name, customer_phone;
    if (extras.customer_id) {
        const auto customer = customers::get_customer(conn, *extras.customer_id);
        customer_name = helpers::trimmed_non_empty(customer.name);
        customer_phone = customer.phone;
    }

    const double percent = store_settings::cashier_max_discount_percent(conn);
    helpers::check_manual_discount(cart.manual_discount_cents, cart.subtotal_cents,
                                   user.role == auth::Role::Owner, percent);

    if (request.expected_total_cents && *request.expected_total_cents != cart.grand_total_cents) {
        forensic_log::log_event("ERROR", kComponent, "price_tamper_rejected", std::nullopt,
                                fmt::format("Authoritative {} vs client {}", cart.grand_total_cents,
                                            *request.expected_total_cents));
        throw core::AppError::PriceMismatch(cart.grand_total_cents, *request.expected_total_cents);
    }

    check_tenders(request, extras, cart.grand_total_cents);

    const SaleTransactionInput input{.request_lines = request.items,
                                     .tenders = request.payments,
                                     .client_request_id = request.client_request_id,
                                     .request_hash = hash,
                                     .shift_id = shift->id,
                                     .caller = user,
                                     .cart = cart,
                                     .customer_id = extras.customer_id,
                                     .customer_name = customer_name,
                                     .customer_phone = customer_phone,
                                     .cashier_max_discount_percent = percent};
    const CheckoutResultDto sale = write_sale(tx, input);
    // Read before the COMMIT, inside the lock already held; the jobs are queued after it, so
    // that the sale stands whatever the printers do.
    const printing::AutoPrinters printers = printing::read_auto_printers(conn);
    tx.commit();

    forensic_log::log_event(
        "INFO", kComponent, "complete_sale", std::nullopt,
        fmt::format("Completed sale #{} total: {} cents", sale.order_number, sale.total_cents));
    printing::queue_auto_jobs(conn, sale.order_id, printing::AutoJobs::receipt_then_tickets,
                              kComponent, printers);
    return sale;
}

}  // namespace checkout
