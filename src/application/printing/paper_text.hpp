#pragma once
// The texts every printed page writes the same way: money, the order's date and time in the
// machine's local zone, and the Arabic name of a payment method. The receipt, the tickets, the
// test page and the shift report all use them.

#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

// Cents as "-1,234.50": thousands separated by ",", always two decimals, no currency word.
std::string format_money(std::int64_t cents);

// A stored time (RFC 3339 with an offset, else "%Y-%m-%d %H:%M:%S" as UTC) in local time as
// "05/03/2026  11:07 م"; a text that is neither comes back unchanged.
std::string format_receipt_datetime(std::string_view stored);

// "كاش" for CASH … ; "أخرى" for a method it does not know (exact, case-sensitive).
std::string_view payment_method_label(std::string_view method);

}  // namespace printing
