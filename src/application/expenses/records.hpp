/*
 * Gives the expense code plain value types, each with a static tuple that ties a wire name to a
 * member. The using-declarations bring core's field and to_json into this namespace, where
 * argument-dependent lookup on these types finds to_json. Types that come in from the screen add a
 * limit from bounds to each entry, while the two that go out carry none. A CreateExpenseDto goes
 * into create_expense and an ExpenseFilterDto into list_expenses, and both answer with ExpenseDto
 * values.
 */
#pragma once
// The records in which expense categories and operational expenses travel between the
// expenses screen and the services, and the payment sources and statuses they are stored with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace expenses {

using core::field;
using core::to_json;

// The source decides whether an expense touches a shift: with this one create_expense needs an
// open shift and enough expected cash, and a cancellation puts the cash back.
inline constexpr std::string_view kSourceDrawer = "CASHIER_DRAWER";
inline constexpr std::string_view kSourceSafe = "EXTERNAL_SAFE";
inline constexpr std::string_view kSourceTransfer = "BANK_TRANSFER";

// Cancelling changes the status and keeps the row, so a list without a status filter shows both
// kinds.
inline constexpr std::string_view kStatusCommitted = "COMMITTED";
inline constexpr std::string_view kStatusCancelled = "CANCELLED";

struct ExpenseCategoryDto {
    std::int64_t id = 0;
    std::string name{};
    std::string name_normalized{};
    // create_expense refuses a category where this is false.
    bool is_active = true;
    std::string created_at{};
    std::string updated_at{};

    static constexpr auto fields =
        std::tuple{field("id", &ExpenseCategoryDto::id),
                   field("name", &ExpenseCategoryDto::name),
                   field("nameNormalized", &ExpenseCategoryDto::name_normalized),
                   field("isActive", &ExpenseCategoryDto::is_active),
                   field("createdAt", &ExpenseCategoryDto::created_at),
                   field("updatedAt", &ExpenseCategoryDto::updated_at)};
};

// expense_from_row fills this by column position, 0 for id up to 17 for created_at, in the order
// of the members. A member added here needs its column in the select, its line in that function
// and its entry in the tuple below.
struct ExpenseDto {
    std::int64_t id = 0;
    std::string expense_number{};
    std::int64_t category_id = 0;
    std::string category_name{};
    // Whole cents, so 1250 stands for 12.50; create_expense refuses 0 and less.
    std::int64_t amount_cents = 0;
    std::string payment_source{};
    std::optional<std::int64_t> shift_id{};  // drawer-paid only
    std::int64_t cashier_id = 0;
    std::string cashier_name{};
    std::int64_t authorized_by = 0;
    std::string payee{};
    std::string description{};
    std::optional<std::string> receipt_reference{};
    std::string status{};
    // This and the next two are absent when their columns are NULL, which keeps "not cancelled"
    // apart from an empty text or an id of 0.
    std::optional<std::string> cancelled_at{};
    std::optional<std::int64_t> cancelled_by{};
    std::optional<std::string> cancellation_reason{};
    // Stored in either of two text forms, so two rows of one day can't be ordered by comparing
    // these texts; list_expenses compares them through julianday().
    std::string created_at{};

    // The quoted names are what the screen sees, so a member can be renamed freely but a changed
    // name here breaks the screen.
    static constexpr auto fields =
        std::tuple{field("id", &ExpenseDto::id),
                   field("expenseNumber", &ExpenseDto::expense_number),
                   field("categoryId", &ExpenseDto::category_id),
                   field("categoryName", &ExpenseDto::category_name),
                   field("amountCents", &ExpenseDto::amount_cents),
                   field("paymentSource", &ExpenseDto::payment_source),
                   field("shiftId", &ExpenseDto::shift_id),
                   field("cashierId", &ExpenseDto::cashier_id),
                   field("cashierName", &ExpenseDto::cashier_name),
                   field("authorizedBy", &ExpenseDto::authorized_by),
                   field("payee", &ExpenseDto::payee),
                   field("description", &ExpenseDto::description),
                   field("receiptReference", &ExpenseDto::receipt_reference),
                   field("status", &ExpenseDto::status),
                   field("cancelledAt", &ExpenseDto::cancelled_at),
                   field("cancelledBy", &ExpenseDto::cancelled_by),
                   field("cancellationReason", &ExpenseDto::cancellation_reason),
                   field("createdAt", &ExpenseDto::created_at)};
};

struct CreateExpenseCategoryDto {
    std::string name{};

    static constexpr auto fields =
        std::tuple{field("name", &CreateExpenseCategoryDto::name, bounds::kName)};
};

// Holds no cashier and no shift: create_expense receives the session user as an argument of its
// own.
struct CreateExpenseDto {
    std::int64_t category_id = 0;
    std::int64_t amount_cents = 0;
    std::string payment_source{};
    std::string payee{};
    std::string description{};
    std::optional<std::string> receipt_reference{};

    static constexpr auto fields =
        std::tuple{field("categoryId", &CreateExpenseDto::category_id, bounds::kLookedUpId),
                   field("amountCents", &CreateExpenseDto::amount_cents, bounds::kAmountCents),
                   field("paymentSource", &CreateExpenseDto::payment_source, bounds::kFixedChoice),
                   field("payee", &CreateExpenseDto::payee, bounds::kName),
                   field("description", &CreateExpenseDto::description, bounds::kNote),
                   field("receiptReference", &CreateExpenseDto::receipt_reference, bounds::kName)};
};

struct CancelExpenseDto {
    std::int64_t expense_id = 0;
    std::string reason{};

    static constexpr auto fields =
        std::tuple{field("expenseId", &CancelExpenseDto::expense_id, bounds::kLookedUpId),
                   field("reason", &CancelExpenseDto::reason, bounds::kNote)};
};

// Every field narrows the list when present; an empty filter lists everything.
struct ExpenseFilterDto {
    // list_expenses binds the six filters to the fixed parameters ?1 to ?6 in this order,
    // whichever of them are present.
    std::optional<std::int64_t> category_id{};
    std::optional<std::string> payment_source{};
    std::optional<std::int64_t> shift_id{};
    std::optional<std::string> status{};
    // Both bounds are inclusive: a row stamped exactly at from_date or to_date is listed.
    std::optional<std::string> from_date{};
    std::optional<std::string> to_date{};

    static constexpr auto fields =
        std::tuple{field("categoryId", &ExpenseFilterDto::category_id, bounds::kLookedUpId),
                   field("paymentSource", &ExpenseFilterDto::payment_source, bounds::kFixedChoice),
                   field("shiftId", &ExpenseFilterDto::shift_id, bounds::kLookedUpId),
                   field("status", &ExpenseFilterDto::status, bounds::kFixedChoice),
                   field("fromDate", &ExpenseFilterDto::from_date, bounds::kMoment),
                   field("toDate", &ExpenseFilterDto::to_date, bounds::kMoment)};
};

}  // namespace expenses
