/*
 * Defines the plain records that pass between the staff services and the JSON form of their
 * callers. Each record carries a `fields` table that ties a JSON key to a member, so a new member
 * stays out of the JSON form until it is listed there. Tables of argument records also give each
 * field a bound, while those of answer records hold only key and member. Amounts are integers in
 * cents, and instants and dates travel as text.
 */
#pragma once
// The records of the staff screen: employees with their profiles, the clock's answer,
// attendance rows, pay adjustments and payroll rows, and the arguments that change them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace hr {

using core::field;
using core::kept_field;
using core::to_json;

// The pay types a profile save accepts, compared exactly and stored as they stand. The payroll's
// SQL repeats 'MONTHLY' as a literal, so a change here must be made there too.
inline constexpr std::string_view kPayMonthly = "MONTHLY";
inline constexpr std::string_view kPayHourly = "HOURLY";

// One account joined with its profile. list_employees fills it by position, so moving or inserting
// a member means changing the query's columns as well.
struct EmployeeDto {
    std::int64_t user_id = 0;
    std::string username{};
    std::string full_name{};
    std::string role{};
    bool is_active = true;
    std::string job_title{};
    std::optional<std::string> phone{};
    std::optional<std::string> hire_date{};
    // Chooses which of the two amounts below the payroll uses; the other may hold a value without
    // effect on the pay.
    std::string pay_type{};
    std::int64_t monthly_salary_cents = 0;
    std::int64_t hourly_rate_cents = 0;
    std::optional<std::string> notes{};
    // The clock-in time of the employee's open attendance row; none means not clocked in.
    std::optional<std::string> clocked_in_since{};

    static constexpr auto fields =
        std::tuple{field("userId", &EmployeeDto::user_id),
                   field("username", &EmployeeDto::username),
                   field("fullName", &EmployeeDto::full_name),
                   field("role", &EmployeeDto::role),
                   field("isActive", &EmployeeDto::is_active),
                   field("jobTitle", &EmployeeDto::job_title),
                   field("phone", &EmployeeDto::phone),
                   field("hireDate", &EmployeeDto::hire_date),
                   field("payType", &EmployeeDto::pay_type),
                   field("monthlySalaryCents", &EmployeeDto::monthly_salary_cents),
                   field("hourlyRateCents", &EmployeeDto::hourly_rate_cents),
                   field("notes", &EmployeeDto::notes),
                   field("clockedInSince", &EmployeeDto::clocked_in_since)};
};

// The whole profile as the form sends it. The save replaces the stored one, so a caller must send
// the unchanged values too.
struct UpsertEmployeeProfileDto {
    std::int64_t user_id = 0;
    std::string job_title{};
    std::optional<std::string> phone{};
    std::optional<std::string> hire_date{};
    std::string pay_type{};
    std::int64_t monthly_salary_cents = 0;
    std::int64_t hourly_rate_cents = 0;
    std::optional<std::string> notes{};

    // The texts and the pay come back as the form found them: the service holds their bounds
    // against the stored profile, which an older file may hold beyond them.
    static constexpr auto fields = std::tuple{
        field("userId", &UpsertEmployeeProfileDto::user_id, bounds::kLookedUpId),
        kept_field("jobTitle", &UpsertEmployeeProfileDto::job_title, bounds::kName, "job_title"),
        kept_field("phone", &UpsertEmployeeProfileDto::phone, bounds::kName, "phone"),
        field("hireDate", &UpsertEmployeeProfileDto::hire_date, bounds::kHireDate),
        field("payType", &UpsertEmployeeProfileDto::pay_type, bounds::kFixedChoice),
        kept_field("monthlySalaryCents", &UpsertEmployeeProfileDto::monthly_salary_cents,
                   bounds::kPayCents, "monthly_salary_cents"),
        kept_field("hourlyRateCents", &UpsertEmployeeProfileDto::hourly_rate_cents,
                   bounds::kPayCents, "hourly_rate_cents"),
        kept_field("notes", &UpsertEmployeeProfileDto::notes, bounds::kNote, "notes")};
    // Table and key column under which the stored profile is found. With the column name given
    // last in each kept_field, they lead from a member to its stored value, so they must follow
    // any renaming in the database.
    static constexpr std::string_view stored_in = "employee_profiles";
    static constexpr std::string_view stored_key = "user_id";
};

// The answer to one PIN entry, built by position in clock_in_out; the order of the members matters
// there.
struct ClockResultDto {
    std::string action{};  // "IN" or "OUT"
    std::int64_t user_id = 0;
    std::string full_name{};
    // The moment of this action, cut to the second: the clock-in for "IN", the clock-out for
    // "OUT".
    std::string at{};
    std::optional<std::int64_t> worked_minutes{};  // OUT only

    static constexpr auto fields = std::tuple{
        field("action", &ClockResultDto::action), field("userId", &ClockResultDto::user_id),
        field("fullName", &ClockResultDto::full_name), field("at", &ClockResultDto::at),
        field("workedMinutes", &ClockResultDto::worked_minutes)};
};

// An attendance row as listed, with its length already worked out.
struct AttendanceDto {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    std::string full_name{};
    std::string clock_in_at{};
    // None while the row is open; `minutes` then runs up to the time of the listing and grows from
    // one listing to the next.
    std::optional<std::string> clock_out_at{};
    std::int64_t minutes = 0;
    // How the row came about; the staff clock stores 'PIN'.
    std::string source{};
    std::optional<std::string> note{};

    static constexpr auto fields = std::tuple{field("id", &AttendanceDto::id),
                                              field("userId", &AttendanceDto::user_id),
                                              field("fullName", &AttendanceDto::full_name),
                                              field("clockInAt", &AttendanceDto::clock_in_at),
                                              field("clockOutAt", &AttendanceDto::clock_out_at),
                                              field("minutes", &AttendanceDto::minutes),
                                              field("source", &AttendanceDto::source),
                                              field("note", &AttendanceDto::note)};
};

// Arguments for adding or correcting an attendance row by hand. One record serves both, and the id
// tells them apart.
struct ManualAttendanceDto {
    std::optional<std::int64_t> id{};  // none: a new row
    std::int64_t user_id = 0;
    std::string clock_in_at{};
    std::optional<std::string> clock_out_at{};  // none or empty: the row is open
    std::string note{};

    static constexpr auto fields =
        std::tuple{field("id", &ManualAttendanceDto::id, bounds::kLookedUpId),
                   field("userId", &ManualAttendanceDto::user_id, bounds::kLookedUpId),
                   field("clockInAt", &ManualAttendanceDto::clock_in_at, bounds::kAttendanceTime),
                   field("clockOutAt", &ManualAttendanceDto::clock_out_at, bounds::kAttendanceTime),
                   field("note", &ManualAttendanceDto::note, bounds::kNote)};
};

// A bonus, deduction or advance as listed. The employee's name is carried along so that a row can
// be shown by itself.
struct AdjustmentDto {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    std::string full_name{};
    // The payroll sums "BONUS", "DEDUCTION" and "ADVANCE" separately. The kind decides the
    // direction: a bonus raises the net pay, the other two lower it.
    std::string kind{};
    std::int64_t amount_cents = 0;
    // The key of the month whose pay the amount changes, which need not be the month of
    // created_at.
    std::string period{};
    std::string note{};
    std::string created_at{};
    // A cancelled adjustment keeps its row in the table; the payroll's condition for the month's
    // adjustments takes only rows without a cancelled_at.
    bool cancelled = false;

    static constexpr auto fields = std::tuple{field("id", &AdjustmentDto::id),
                                              field("userId", &AdjustmentDto::user_id),
                                              field("fullName", &AdjustmentDto::full_name),
                                              field("kind", &AdjustmentDto::kind),
                                              field("amountCents", &AdjustmentDto::amount_cents),
                                              field("period", &AdjustmentDto::period),
                                              field("note", &AdjustmentDto::note),
                                              field("createdAt", &AdjustmentDto::created_at),
                                              field("cancelled", &AdjustmentDto::cancelled)};
};

// Arguments for a new adjustment. The id, the creation time and the cancelled state are not the
// caller's to give, so they have no member here.
struct CreateAdjustmentDto {
    std::int64_t user_id = 0;
    std::string kind{};
    std::int64_t amount_cents = 0;
    std::string period{};
    std::string note{};

    static constexpr auto fields =
        std::tuple{field("userId", &CreateAdjustmentDto::user_id, bounds::kLookedUpId),
                   field("kind", &CreateAdjustmentDto::kind, bounds::kFixedChoice),
                   field("amountCents", &CreateAdjustmentDto::amount_cents, bounds::kAmountCents),
                   field("period", &CreateAdjustmentDto::period, bounds::kMonth),
                   field("note", &CreateAdjustmentDto::note, bounds::kNote)};
};

// One employee's month. For a paid month the pay type, time and amounts come from the stored
// payment, while the name, job title, activity and sales are read anew.
struct PayrollRowDto {
    std::int64_t user_id = 0;
    std::string full_name{};
    std::string job_title{};
    bool is_active = true;
    std::string pay_type{};
    // Distinct local days on which work began within the month; a shift past midnight counts for
    // its first day only.
    std::int64_t days_worked = 0;
    std::int64_t worked_minutes = 0;
    // Completed orders with this employee as cashier. They are shown beside the pay and do not
    // enter the net, though they keep an inactive employee in the list.
    std::int64_t orders_count = 0;
    std::int64_t sales_cents = 0;
    // The monthly salary, or the hourly rate times worked_minutes divided by 60, rounded toward
    // zero.
    std::int64_t base_cents = 0;
    std::int64_t bonuses_cents = 0;
    std::int64_t deductions_cents = 0;
    std::int64_t advances_cents = 0;
    // Base plus bonuses, less deductions and advances; negative when the advances and deductions
    // exceed the rest.
    std::int64_t net_cents = 0;
    std::optional<std::string> paid_at{};  // set once the month is paid

    static constexpr auto fields =
        std::tuple{field("userId", &PayrollRowDto::user_id),
                   field("fullName", &PayrollRowDto::full_name),
                   field("jobTitle", &PayrollRowDto::job_title),
                   field("isActive", &PayrollRowDto::is_active),
                   field("payType", &PayrollRowDto::pay_type),
                   field("daysWorked", &PayrollRowDto::days_worked),
                   field("workedMinutes", &PayrollRowDto::worked_minutes),
                   field("ordersCount", &PayrollRowDto::orders_count),
                   field("salesCents", &PayrollRowDto::sales_cents),
                   field("baseCents", &PayrollRowDto::base_cents),
                   field("bonusesCents", &PayrollRowDto::bonuses_cents),
                   field("deductionsCents", &PayrollRowDto::deductions_cents),
                   field("advancesCents", &PayrollRowDto::advances_cents),
                   field("netCents", &PayrollRowDto::net_cents),
                   field("paidAt", &PayrollRowDto::paid_at)};
};

}  // namespace hr
