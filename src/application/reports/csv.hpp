#pragma once
// The profit report as a CSV file for a spreadsheet: UTF-8 with a byte-order mark, comma
// separated, line feeds only, money in pounds with two decimals; a fixed subset of the report
// (the period, twelve summary figures, the day, product and expense tables).

#include <filesystem>
#include <string>
#include <string_view>

#include "application/reports/records.hpp"

namespace reports {

// The whole file, byte-order mark included.
std::string render_profit_csv(const ProfitReportDto& report);

// One field: quoted (inner quotes doubled) when it holds a comma, a double quote, a line feed
// or a carriage return; a field a spreadsheet would run as a formula (one starting with "=",
// "+", "-", "@", a tab or a carriage return) is written behind a "'".
std::string csv_escape(std::string_view text);

// "TALVIK Reports" in the user's Documents folder (else the working folder).
std::filesystem::path reports_dir();

// Writes the file into `folder`, creating it with its parents, named after the report's period
// ("تقرير-الأرباح-YYYY-MM-DD-إلى-YYYY-MM-DD.csv") and replacing a file of that name whole: the
// content goes to a temporary file beside it first, so a failed export leaves the earlier file
// as it was. Returns the full path as UTF-8 text (bytes that are not become U+FFFD). Throws
// core::AppError::Validation "تعذّر إنشاء فولدر التقارير: …" or "تعذّر حفظ الملف: …" with the
// system's reason, or the period's own refusal.
std::string export_profit_csv(const ProfitReportDto& report, const std::filesystem::path& folder);
std::string export_profit_csv(const ProfitReportDto& report);

// Deletes the temporary files of exports that a kill or a power cut cut off, from `folder`: the
// export's name behind a dot, then a dot and six letters or digits. Only for start-up.
void remove_unfinished_exports(const std::filesystem::path& folder);

}  // namespace reports
