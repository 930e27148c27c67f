#include "application/reports/csv.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "application/common/durable.hpp"
#include "application/reports/period.hpp"
#include "application/reports/texts.hpp"
#include "core/app_data_dir.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "domain/money.hpp"

namespace reports {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct SummaryLine {
    std::string_view label;
    std::int64_t ProfitReportDto::*value;
};

// Lines 2 to 12 of the summary; the order count comes first, as a count.
constexpr SummaryLine kMoneyLines[] = {
    {"إجمالي المبيعات قبل الخصم", &ProfitReportDto::gross_sales_cents},
    {"الخصومات", &ProfitReportDto::discounts_cents},
    {"المرتجعات", &ProfitReportDto::refunds_cents},
    {"صافي المبيعات", &ProfitReportDto::net_sales_cents},
    {"تكلفة البضاعة المباعة", &ProfitReportDto::cogs_cents},
    {"مجمل الربح", &ProfitReportDto::gross_profit_cents},
    {"الهالك", &ProfitReportDto::waste_cents},
    {"عجز الجرد", &ProfitReportDto::stocktake_shortage_cents},
    {"المصاريف", &ProfitReportDto::expenses_cents},
    {"المرتبات", &ProfitReportDto::payroll_cents},
    {"صافي الربح", &ProfitReportDto::net_profit_cents},
};

bool starts_formula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r': return true;
        default: return false;
    }
}

[[noreturn]] void cannot_save(std::string_view why) {
    throw core::AppError::Validation(core::texts::reports::kFileNotSaved, why);
}

// Writes all of `content` to a fresh file beside `target`, flushes it and renames it over the
// target, so the target is either the old file or the whole new one.
void replace_file(const fs::path& target, std::string_view content) {
    // Until the temporary file is renamed or gone: another process's start sweeps nothing here
    // meanwhile.
    const auto hold = durable::hold_folder(target.parent_path());
    const std::string pattern =
        (target.parent_path() / fmt::format(".{}.XXXXXX", target.filename().string())).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) cannot_save(std::strerror(errno));
    const fs::path partial(name.data());
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(partial.c_str());
        cannot_save(std::strerror(error));
    };
    std::size_t done = 0;
    while (done < content.size()) {
        const auto n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        cannot_save(std::strerror(error));
    }
    // The folder is flushed after the rename, so that a power cut after the answer cannot
    // leave the export under its hidden name.
    if (auto why = durable::rename(partial, target)) {
        ::unlink(partial.c_str());
        cannot_save(*why);
    }
}

}  // namespace

std::string csv_escape(std::string_view text) {
    std::string field;
    if (starts_formula(text)) field += '\'';
    field += text;
    if (field.find_first_of(",\"\n\r") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string render_profit_csv(const ProfitReportDto& r) {
    using money::pounds_text;
    std::string out(kBom);
    out += fmt::format("تقرير الأرباح,{} إلى {}\n\n", r.from, r.to);
    out += fmt::format("عدد الطلبات,{}\n", r.orders_count);
    for (const auto& line : kMoneyLines) {
        out += fmt::format("{},{}\n", line.label, pounds_text(r.*line.value));
    }

    out += "\nاليوم,الطلبات,صافي المبيعات,التكلفة\n";
    for (const auto& d : r.by_day) {
        out += fmt::format("{},{},{},{}\n", d.date, d.orders, pounds_text(d.net_sales_cents),
                           pounds_text(d.cogs_cents));
    }
    out += "\nالصنف,القسم,الكمية,المبيعات,التكلفة,الربح,له تكلفة\n";
    for (const auto& p : r.products) {
        out += fmt::format("{},{},{},{},{},{},{}\n", csv_escape(p.name), csv_escape(p.category),
                           p.quantity, pounds_text(p.sales_cents), pounds_text(p.cost_cents),
                           pounds_text(p.profit_cents), p.has_cost ? "نعم" : "لا");
    }
    out += "\nبند المصروف,العدد,المبلغ\n";
    for (const auto& e : r.expenses_by_category) {
        out +=
            fmt::format("{},{},{}\n", csv_escape(e.label), e.orders, pounds_text(e.amount_cents));
    }
    return out;
}

fs::path reports_dir() {
    if (auto docs = persistence::documents_dir()) return *docs / "TALVIK Reports";
    std::error_code ec;
    auto here = fs::current_path(ec);
    return (ec ? fs::path(".") : here) / "TALVIK Reports";
}

std::string export_profit_csv(const ProfitReportDto& report, const fs::path& folder) {
    // The name comes from the dates as parsed, never from the request's own text.
    const auto period = parse_date_range(report.from, report.to, 0);
    const auto name =
        fmt::format("تقرير-الأرباح-{}-إلى-{}.csv", day_text(period.from), day_text(period.to));

    // A new folder is flushed into its parent, as the file is into the folder below.
    if (auto why = durable::make_folders(folder, 0777)) {
        throw core::AppError::Validation(core::texts::reports::kFolderNotMade, *why);
    }
    const auto target = folder / name;
    replace_file(target, render_profit_csv(report));
    return text::to_utf8_lossy(target.string());
}

std::string export_profit_csv(const ProfitReportDto& report) {
    return export_profit_csv(report, reports_dir());
}

void remove_unfinished_exports(const fs::path& folder) {
    // The names replace_file gives its temporary file: mkstemp's six letters or digits.
    durable::remove_unfinished(folder, [](std::string_view name) {
        constexpr std::size_t kRandom = 6;
        constexpr std::string_view kEnding = ".csv.";
        if (name.size() < 1 + kEnding.size() + kRandom || name.front() != '.') return false;
        const auto random = name.substr(name.size() - kRandom);
        const auto head = name.substr(0, name.size() - kRandom);
        return head.size() > kEnding.size() + 1 && head.ends_with(kEnding) &&
               std::all_of(random.begin(), random.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9');
               });
    });
}

}  // namespace reports
