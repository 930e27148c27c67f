/*
 * Pins the profit report's CSV down to the byte, the escaping of its text fields, and the way an
 * export reaches the disk. The rendering depends on the report alone, so the export tests compare
 * a written file with a fresh rendering. An export writes a temporary file in the target folder,
 * renames it to the final name and then flushes the folder. The tests follow or interrupt these
 * steps through an observer hook, and a separate sweep removes the temporary files of exports that
 * were killed.
 */
#include "application/reports/csv.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/common/durable.hpp"
#include "support/fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using reports::csv_escape;
using reports::ProfitReportDto;

// Binary mode gives the bytes as they are on disk, so the byte order mark and the line ends take
// part in the comparison.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The summary lines in their fixed order for a report whose figures are all unset: the count
// prints as 0 and each amount as 0.00.
constexpr std::string_view kSummaryOfNothing =
    "عدد الطلبات,0\n"
    "إجمالي المبيعات قبل الخصم,0.00\n"
    "الخصومات,0.00\n"
    "المرتجعات,0.00\n"
    "صافي المبيعات,0.00\n"
    "تكلفة البضاعة المباعة,0.00\n"
    "مجمل الربح,0.00\n"
    "الهالك,0.00\n"
    "عجز الجرد,0.00\n"
    "المصاريف,0.00\n"
    "المرتبات,0.00\n"
    "صافي الربح,0.00\n";

TEST(ProfitCsv, AnEmptyReportHasItsHeadersAndNoRows) {
    ProfitReportDto r{.from = "2026-03-01", .to = "2026-03-01"};
    EXPECT_EQ(reports::render_profit_csv(r),
              fmt::format("\xEF\xBB\xBF"
                          "تقرير الأرباح,2026-03-01 إلى 2026-03-01\n\n"
                          "{}"
                          "\nاليوم,الطلبات,صافي المبيعات,التكلفة\n"
                          "\nالصنف,القسم,الكمية,المبيعات,التكلفة,الربح,له تكلفة\n"
                          "\nبند المصروف,العدد,المبلغ\n",
                          kSummaryOfNothing));
}

TEST(ProfitCsv, ASmallReportByteForByte) {
    // The figures agree with each other: 18000 - 1000 - 1 = 16999 net sales, less 250 is 16749,
    // less 5 waste, plus 50 because the shortage is negative, less 20000 expenses is -3206. The
    // average ticket is set but has no line in the output.
    ProfitReportDto r{.from = "2026-03-01",
                      .to = "2026-03-02",
                      .orders_count = 3,
                      .gross_sales_cents = 18000,
                      .discounts_cents = 1000,
                      .refunds_cents = 1,
                      .net_sales_cents = 16999,
                      .average_ticket_cents = 5666,
                      .cogs_cents = 250,
                      .gross_profit_cents = 16749,
                      .waste_cents = 5,
                      .stocktake_shortage_cents = -50,
                      .expenses_cents = 20000,
                      .payroll_cents = 0,
                      .net_profit_cents = -3206};
    r.by_day = {{"2026-03-01", 3, 18000, 250}, {"2026-03-02", 0, -1001, 0}};
    // The first name needs quotes for its comma, the second an apostrophe for its equals sign. The
    // second product leaves out cost_cents and has_cost, which print as 0.00 and لا, and its empty
    // category gives an empty field.
    r.products = {{.product_id = 1,
                   .name = "لاتيه, كبير",
                   .category = "مشروبات",
                   .quantity = 2,
                   .sales_cents = 9000,
                   .cost_cents = 250,
                   .profit_cents = 8750,
                   .has_cost = true,
                   .menu_class = "STAR"},
                  {.product_id = 2,
                   .name = "=SUM(A1)",
                   .category = "",
                   .quantity = 1,
                   .sales_cents = 100,
                   .profit_cents = 100}};
    r.expenses_by_category = {{"k", "إيجار", 1, 20000}};
    r.by_hour = {{"0", "12 ص", 9, 99999}};  // never written
    // Negative amounts such as -32.06 carry no apostrophe, although csv_escape puts one before a
    // text that begins with a minus.
    EXPECT_EQ(reports::render_profit_csv(r),
              "\xEF\xBB\xBF"
              "تقرير الأرباح,2026-03-01 إلى 2026-03-02\n\n"
              "عدد الطلبات,3\n"
              "إجمالي المبيعات قبل الخصم,180.00\n"
              "الخصومات,10.00\n"
              "المرتجعات,0.01\n"
              "صافي المبيعات,169.99\n"
              "تكلفة البضاعة المباعة,2.50\n"
              "مجمل الربح,167.49\n"
              "الهالك,0.05\n"
              "عجز الجرد,-0.50\n"
              "المصاريف,200.00\n"
              "المرتبات,0.00\n"
              "صافي الربح,-32.06\n"
              "\nاليوم,الطلبات,صافي المبيعات,التكلفة\n"
              "2026-03-01,3,180.00,2.50\n"
              "2026-03-02,0,-10.01,0.00\n"
              "\nالصنف,القسم,الكمية,المبيعات,التكلفة,الربح,له تكلفة\n"
              "\"لاتيه, كبير\",مشروبات,2,90.00,2.50,87.50,نعم\n"
              "'=SUM(A1),,1,1.00,0.00,1.00,لا\n"
              "\nبند المصروف,العدد,المبلغ\n"
              "إيجار,1,200.00\n");
}

TEST(ProfitCsv, EscapesFieldsThatWouldSplitOrRun) {
    struct Case {
        const char* what;
        std::string_view in;
        std::string_view out;
    };
    // Two rules can meet here. A first character of =, +, -, @, tab or carriage return gets an
    // apostrophe, so that a spreadsheet takes the field as text and not as a formula. A comma,
    // quote, line feed or carriage return anywhere puts the field in quotes and doubles the quotes
    // inside it. With both, the apostrophe goes inside the quotes.
    const Case cases[] = {
        {"plain", "قهوة تركي", "قهوة تركي"},
        {"blanks kept", " شاي ", " شاي "},
        {"comma", "a,b", "\"a,b\""},
        {"quote", "12\" pizza", "\"12\"\" pizza\""},
        {"line feed", "a\nb", "\"a\nb\""},
        {"carriage return alone", "a\rb", "\"a\rb\""},
        {"formula", "=1+1", "'=1+1"},
        {"plus", "+20", "'+20"},
        {"minus", "-5", "'-5"},
        {"at", "@cmd", "'@cmd"},
        {"tab", "\tx", "'\tx"},
        {"leading carriage return", "\rx", "\"'\rx\""},
        {"formula with a comma", "=A1,B1", "\"'=A1,B1\""},
        {"minus inside", "a-b", "a-b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_escape(c.in), c.out) << c.what;
}

class ProfitCsvExport : public ::testing::Test {
protected:
    // Members are built in the order declared, and folder and target are made from dir, so it has
    // to come first.
    test_support::TempDir dir;
    ProfitReportDto report{.from = "2026-03-01", .to = "2026-03-31", .orders_count = 1};
    fs::path folder = dir.path() / "docs" / "TALVIK Reports";
    fs::path target = folder / "تقرير-الأرباح-2026-03-01-إلى-2026-03-31.csv";

    // Hidden names count too, so a temporary file left behind would show.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
    }
};

TEST_F(ProfitCsvExport, WritesIntoTheDocumentsFolderAndReplacesTheFileWhole) {
    // Moves the default folder into the temporary directory, so an export called without a folder
    // does not write to the user's own documents.
    test_support::ScopedEnv docs("XDG_DOCUMENTS_DIR", (dir.path() / "docs").string());
    EXPECT_EQ(reports::reports_dir(), folder);
    EXPECT_EQ(reports::export_profit_csv(report), target.string());
    EXPECT_EQ(read_file(target), reports::render_profit_csv(report));

    report.orders_count = 2;
    reports::export_profit_csv(report);
    EXPECT_EQ(read_file(target), reports::render_profit_csv(report));
    EXPECT_EQ(entries(), 1u);  // no temporary file left beside it
}

TEST_F(ProfitCsvExport, ReportsWhyTheFolderOrTheFileCannotBeWritten) {
    fs::create_directories(folder.parent_path());
    { std::ofstream(folder) << "a file where the folder goes"; }
    EXPECT_EQ(test_support::error_text([&] {
                  reports::export_profit_csv(report, folder);
              }).rfind("تعذّر إنشاء فولدر التقارير: ", 0),
              0u);

    fs::remove(folder);
    // A file cannot be renamed over a folder, so the export cannot take its final name.
    fs::create_directories(target / "inside");  // the name is taken by a folder
    EXPECT_EQ(test_support::error_text([&] {
                  reports::export_profit_csv(report, folder);
              }).rfind("تعذّر حفظ الملف: ", 0),
              0u);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // The one entry is that folder; the failed export left no temporary file.
    EXPECT_EQ(entries(), 1u);
}

// The first export makes the folder, and each new level is flushed into its parent before the
// file is renamed into it: a power cut after the answer cannot take the folder with the file.
TEST_F(ProfitCsvExport, TheFolderAndTheRenameAreFlushedIntoTheirParents) {
    std::vector<std::string> steps;
    // The observer holds a reference to steps, so it is cleared below before steps goes out of
    // scope.
    durable::observe([&](std::string_view step, const fs::path& path) {
        steps.push_back(std::string(step) + " " + path.string());
    });
    reports::export_profit_csv(report, folder);
    reports::export_profit_csv(report, folder);  // the folder stands: only the rename
    durable::observe({});
    // The first export creates docs and the folder inside it, so the parent of each is flushed,
    // outermost first. The folder itself is flushed after the rename, since only then does it hold
    // the new name. The second export adds just the last two steps.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "sync_folder " + dir.path().string(),
                         "sync_folder " + folder.parent_path().string(),
                         "rename " + target.string(),
                         "sync_folder " + folder.string(),
                         "rename " + target.string(),
                         "sync_folder " + folder.string(),
                     }));
}

TEST_F(ProfitCsvExport, NamesTheFileFromTheParsedDates) {
    // The dates go into the file name, so a text that is not a date is refused before even the
    // folder is created.
    report.from = "../../x";
    EXPECT_EQ(test_support::error_text([&] { reports::export_profit_csv(report, folder); }),
              "التاريخ يجب أن يكون بصيغة YYYY-MM-DD.");
    EXPECT_FALSE(fs::exists(folder));
}

// An export killed before its rename leaves its temporary file for good; the start-up sweep
// takes it, and nothing else the folder holds.
TEST_F(ProfitCsvExport, TheStartUpSweepTakesWhatAKilledExportLeft) {
    reports::export_profit_csv(report, folder);
    // The child works on its own copy of memory, so its orders_count of 9 never reaches the report
    // compared at the end. It stops with _exit when the rename is announced, which runs no
    // destructors: its temporary file stays and the shared directory is not deleted. The exit with
    // 1 is reached only if no rename was announced, and the parent then fails.
    const pid_t child = ::fork();
    if (child == 0) {
        durable::observe([](std::string_view step, const fs::path&) {
            if (step == "rename") ::_exit(0);
        });
        report.orders_count = 9;
        reports::export_profit_csv(report, folder);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(entries(), 2u) << "the killed export's file beside the finished one";

    // The last of them is named as an export's temporary file but for its last six
    // characters, which mkstemp never gives.
    const std::vector<std::string> kept = {".hidden", ".short.csv.Ab3", ".x.txt.Ab3dE9",
                                           "notes.csv.Ab3dE9", ".budget.csv.draft!"};
    for (const auto& name : kept) std::ofstream(folder / name) << "x";
    // This name fits in full, but it belongs to a folder, and the sweep leaves folders alone.
    fs::create_directories(folder / ".folder.csv.Ab3dE9");
    reports::remove_unfinished_exports(folder);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    expected.push_back(".folder.csv.Ab3dE9");
    expected.push_back(target.filename());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(read_file(target), reports::render_profit_csv(report));
}

}  // namespace
