#pragma once
// The shift report's lines, drawn on any page that takes the canvas's four operations: the
// receipt canvas when printing, a recorder in the tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "application/printing/canvas.hpp"

namespace store_settings {
struct StoreSettingsDto;
}  // namespace store_settings

namespace shift_report {

struct ShiftReportData;

class ReportPage {
public:
    virtual ~ReportPage() = default;
    virtual void text(std::string_view text, const raster::TextStyle& style) = 0;
    virtual void row(std::string_view label, std::string_view value, float size, bool bold) = 0;
    virtual void rule() = 0;
    virtual void dashed_rule() = 0;
};

// `printed_at` is the stored form of the moment of printing (RFC 3339 UTC). Throws
// core::AppError::ArithmeticOverflow when a figure the paper derives leaves the 64-bit range.
void lay_out_shift_report(ReportPage& page, const ShiftReportData& data,
                          const store_settings::StoreSettingsDto& settings,
                          std::string_view printed_at);

// Milli-units in base units with up to three decimals, trailing zeros dropped: 1500 is "1.5",
// 2000 is "2", 40 is "0.04".
std::string quantity_text(std::int64_t milli);

}  // namespace shift_report
