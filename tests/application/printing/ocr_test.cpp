// An independent reader of the printed Arabic: Tesseract OCR with its Arabic data reads the
// rendered lines back as the text that was printed. A reversed or unjoined rendering does not
// read back, so this catches shaping and ordering faults that pixel rules cannot.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "application/printing/canvas.hpp"
#include "core/text.hpp"
#include "support/missing_program.hpp"
#include "support/printing.hpp"

extern char** environ;

namespace {

constexpr float kSize = 40;

// The strings as the NULL-ended array of pointers posix_spawn takes.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// What tesseract reads in each picture as one line of Arabic. One run reads them all from a list
// file, since loading the Arabic model is most of a run's time; its standard output is captured
// through a pipe (an argument vector, no shell) and holds one page per picture, a form feed
// between two pages. It runs on one thread: its OpenMP threads spin against each other and
// every other process of a busy machine, where a line then takes tens of seconds, not a third
// of one.
std::vector<std::string> read_back(const std::string& tesseract,
                                   const std::vector<std::filesystem::path>& pngs,
                                   const std::string& list_name) {
    const auto list = pngs.front().parent_path() / (list_name + ".txt");
    {
        std::ofstream out(list);
        for (const auto& png : pngs) out << png.string() << '\n';
    }
    int out[2];
    if (::pipe(out) != 0) return {"<no pipe>"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{tesseract, list.string(), "stdout", "-l", "ara", "--psm", "7"};
    std::vector<std::string> env{"OMP_THREAD_LIMIT=1"};
    for (char** e = environ; *e != nullptr; ++e) {
        if (!std::string_view(*e).starts_with("OMP_THREAD_LIMIT=")) env.emplace_back(*e);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, tesseract.c_str(), &actions, nullptr, c_strings(args).data(),
                               c_strings(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[1024];
    ssize_t n = 0;
    while (rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, buf + n);
    ::close(out[0]);
    if (rc != 0) return {"<tesseract did not start>"};
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t end = 0; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
        pages.push_back(text.substr(start, end - start));
    pages.push_back(text.substr(start));
    return pages;
}

// Without white space: the reader's spacing is not what is being checked.
std::string normalised(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f') out.push_back(c);
    }
    return out;
}

// A white margin above and below, as on paper: a logo of blank rows.
void margin(raster::Canvas& canvas) { canvas.logo(8, 24, std::vector<std::uint8_t>(24, 0)); }

// How a renderer without shaping draws: every letter in its isolated form, in memory order
// from the left.
raster::ShapedLine naive_line(const std::string& line) {
    raster::ShapedLine naive{{}, 0, kSize, false};
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t len = 1;
        while (i + len < line.size() && (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80)
            ++len;
        const auto one = raster::shape_line(line.substr(i, len), kSize, false);
        for (auto g : one.glyphs) {
            g.x += naive.width;
            naive.glyphs.push_back(g);
        }
        naive.width += one.width;
        i += len;
    }
    return naive;
}

class ArabicReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        tesseract_ = test_support::find_program("tesseract");
        if (!tesseract_)
            TALVIK_SKIP_MISSING_PROGRAM(test_support::not_installed(
                "tesseract", "packages tesseract-ocr, tesseract-ocr-ara"));
    }
    std::optional<std::string> tesseract_;
};

const std::string kLines[] = {"شكرا لزيارتكم", "فاتورة رقم 1042", "عصير برتقال", "شاي بالنعناع",
                              "مياه معدنية",   "الإجمالي",        "قهوة تركي"};

TEST_F(ArabicReadBack, PrintedLinesReadBackAsTheirText) {
    std::vector<std::filesystem::path> pngs;
    for (const auto& line : kLines) {
        raster::Canvas canvas(576);
        margin(canvas);
        canvas.text(line, {kSize, raster::Align::Center, false});
        margin(canvas);
        pngs.push_back(
            test_support::write_png(canvas, "ocr_line_" + std::to_string(pngs.size() + 1)));
    }
    const auto read = read_back(*tesseract_, pngs, "ocr_lines");
    ASSERT_EQ(read.size(), pngs.size()) << "one page read per picture";
    for (std::size_t i = 0; i < pngs.size(); ++i)
        EXPECT_EQ(normalised(read[i]), normalised(kLines[i])) << pngs[i];
}

// At the receipt's own sizes the dots under a final yeh are what tells "تركي" from "تركى":
// a line band too shallow for them cuts them off.
TEST_F(ArabicReadBack, TheDotsBelowTheBaselineReadBackAtReceiptSizes) {
    const std::string line = "قهوة تركي";
    std::vector<std::filesystem::path> pngs;
    for (const float size : {20.0f, 24.0f}) {
        for (const bool bold : {false, true}) {
            raster::Canvas canvas(576);
            margin(canvas);
            canvas.text(line, {size, raster::Align::Center, bold});
            margin(canvas);
            pngs.push_back(test_support::write_png(
                canvas,
                "ocr_dots_" + std::to_string(static_cast<int>(size)) + (bold ? "_bold" : "")));
        }
    }
    const auto read = read_back(*tesseract_, pngs, "ocr_dots");
    ASSERT_EQ(read.size(), pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i)
        EXPECT_EQ(normalised(read[i]), normalised(line)) << pngs[i];
}

TEST_F(ArabicReadBack, AnUnshapedLeftToRightRenderingDoesNotReadBack) {
    const std::vector<std::string> lines{kLines[0], kLines[2]};
    std::vector<std::filesystem::path> pngs;
    for (const auto& line : lines) {
        raster::Canvas canvas(576);
        margin(canvas);
        const std::size_t top = canvas.height();
        canvas.logo(8, raster::line_height(kSize), std::vector<std::uint8_t>(64, 0));
        const auto naive = naive_line(line);
        canvas.draw_glyphs(naive, (576 - naive.width) / 2, top);
        margin(canvas);
        pngs.push_back(
            test_support::write_png(canvas, "ocr_unshaped_" + std::to_string(pngs.size() + 1)));
    }
    const auto read = read_back(*tesseract_, pngs, "ocr_unshaped");
    ASSERT_EQ(read.size(), pngs.size()) << "one page read per picture";
    for (std::size_t i = 0; i < pngs.size(); ++i)
        EXPECT_NE(normalised(read[i]), normalised(lines[i])) << pngs[i];
}

}  // namespace
