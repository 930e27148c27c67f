// Files the page makes are saved by the window into the user's download folder under the name
// the page gave them, never over an existing file and never outside that folder.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "infrastructure/platform/window/downloads.hpp"
#include "infrastructure/platform/window/window_shell.hpp"
#include "support/temp_dir.hpp"
#include "window_support.hpp"

namespace {

namespace fs = std::filesystem;

// GLib reads the home and the user folders once per process, so the test's own are set before
// any test runs: a home whose download folder its user-dirs file names. It is removed when the
// process ends.
struct TestHome {
    test_support::TempDir dir;
    TestHome() {
        fs::create_directories(dir.path() / "config");
        // `$HOME` goes into the file as written, for GLib to resolve against the HOME set below.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anyone reads it.
        std::ofstream(dir.path() / "config" / "user-dirs.dirs")
            << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    }
};
// Being a namespace-scope object, it is built before main starts the tests and destroyed at
// process exit, which is what removes the folder.
const TestHome kHome;

// A file that cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowDownloads, TheNameComesFromTheBlobAddressAndIsAPlainName) {
    // The name is the percent-decoded part after `#`. `..%2Fescape.json` stands for
    // `../escape.json`, so a slash hidden by the encoding must be refused just like a leading dot,
    // an empty or missing fragment, or an address that is not a blob.
    const struct {
        const char* uri;
        std::optional<std::string> name;
    } cases[] = {
        {"blob:null/4f1c#talvik-purchases-template.json", "talvik-purchases-template.json"},
        {"blob:null/4f1c#%D9%86%D9%85%D9%88%D8%B0%D8%AC.json", "نموذج.json"},
        {"blob:null/4f1c", std::nullopt},
        {"blob:null/4f1c#", std::nullopt},
        {"blob:null/4f1c#..%2Fescape.json", std::nullopt},
        {"blob:null/4f1c#a%2Fb.json", std::nullopt},
        {"blob:null/4f1c#.hidden", std::nullopt},
        {"talvik://localhost/x#name.json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(window_shell::download_name(c.uri), c.name) << c.uri;
}

TEST(WindowDownloads, AnExistingFileIsNeverOverwritten) {
    test_support::TempDir dir;
    EXPECT_EQ(window_shell::free_path(dir.path(), "t.json"), dir.path() / "t.json");
    std::ofstream(dir.path() / "t.json") << "mine";
    std::ofstream(dir.path() / "t (1).json") << "mine too";
    // With `t.json` and `t (1).json` both taken, the counter has to move on to 2.
    EXPECT_EQ(window_shell::free_path(dir.path(), "t.json"), dir.path() / "t (2).json");
}

TEST(WindowDownloads, AFileMadeInThePageLandsInTheDownloadFolder) {
    if (!window_support::has_display())
        TALVIK_SKIP_MISSING_PROGRAM("no display (run under xvfb-run)");
    // This changes only the data and cache folders; HOME and the config folder stay as TestHome
    // set them, so the download folder still resolves inside kHome.
    window_support::UserFolders folders;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    ASSERT_NE(downloads, nullptr);
    // A guard before anything is saved: if GLib had read its folders before TestHome set them, the
    // download would land in the real user's folder.
    ASSERT_EQ(fs::path(downloads), kHome.dir.path() / "Downloads");
    const fs::path target = fs::path(downloads) / "talvik-purchases-template.json";

    window_support::RefusingInvoker invoker;
    const context::AppContext ctx = context::generate_context();
    window_shell::Shell shell(invoker, ctx);
    bool landed = false;
    std::optional<std::string> page_after;
    shell.run([&](window_shell::Shell& s) {
        window_support::spin_until([&] { return s.page_uri("main").has_value(); });
        bool clicked = false;
        // As the page's download helper does it.
        s.run_javascript(
            "main",
            "const a = document.createElement('a');"
            "const url = URL.createObjectURL(new Blob(['{\\n  \"format\": 1\\n}'],"
            " {type: 'application/json'}));"
            "a.href = url + '#' + encodeURIComponent('talvik-purchases-template.json');"
            "a.download = 'talvik-purchases-template.json';"
            "document.body.appendChild(a); a.click(); 0",
            [&](bool, std::string) { clicked = true; });
        // `clicked` only says that the script has ended, whether it worked or not. A failed script
        // therefore shows up below as a file that never lands.
        window_support::spin_until([&] { return clicked; });
        // The content is compared as well as the existence, because a file can be visible before
        // all of it is written.
        landed = window_support::spin_until(
            [&] { return fs::exists(target) && read_all(target) == "{\n  \"format\": 1\n}"; });
        // Following the link must save the blob, not navigate to it, so the address is read again
        // after the download.
        page_after = s.page_uri("main");
        s.quit();
    });
    EXPECT_TRUE(landed) << target;
    EXPECT_EQ(page_after, "talvik://localhost/index.html") << "the page stays where it was";
}

}  // namespace
