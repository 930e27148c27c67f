/*
 * Checks the window title that each business type gives and how the main window's title follows
 * the database. One test asks for titles by type directly; the other calls app::title_main_window
 * three times on the same database, changing it between calls, while TitleRecorder keeps each
 * title in order for one comparison at the end.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/store_settings/window_title.hpp"
#include "commands/framework/app_state.hpp"
#include "infrastructure/platform/app_handle.hpp"
#include "main/startup.hpp"
#include "support/db_file.hpp"

namespace {

class TitleRecorder : public platform::AppHandle {
public:
    void emit(const std::string&, const nlohmann::json&) override {}
    void set_window_title(const std::string& label, const std::string& title) override {
        titles.emplace_back(label + ": " + title);
    }
    std::vector<std::string> titles;
};

TEST(WindowTitleTest, TitleFollowsTheExactBusinessType) {
    // The match is on the exact text: another letter case, a trailing space or an empty type gives
    // the plain title.
    const std::pair<const char*, const char*> cases[] = {
        {"DEVU", "TALVIK Café"},  {"RESTAURANT", "TALVIK Restaurant"},
        {"restaurant", "TALVIK"}, {"Restaurant", "TALVIK"},
        {"", "TALVIK"},           {"DEVU ", "TALVIK"}};
    for (const auto& [type, title] : cases)
        EXPECT_EQ(store_settings::window_title_for(type), title) << type;
    store_settings::set_window_title(nullptr, "DEVU");  // no application yet: nothing to do
}

TEST(WindowTitleTest, StartTitleIsPlainUntilAnOwnerExists) {
    test_support::DbFile file;
    app::DbHandle db(std::move(file.conn));
    {
        // The block releases the lock before title_main_window reads through the same handle.
        auto conn = db.lock();
        db::run(*conn,
                "INSERT INTO store_settings (key, value) VALUES ('business_type', 'RESTAURANT')");
    }
    TitleRecorder app;
    app::title_main_window(app, db);
    {
        auto conn = db.lock();
        db::run(*conn,
                "INSERT INTO users (username, full_name, role, pin_hash) "
                "VALUES ('o', 'O', 'OWNER', 'x')");
    }
    app::title_main_window(app, db);
    {
        auto conn = db.lock();
        conn->exec("DROP TABLE store_settings");
    }
    // With the settings table gone the type cannot be read, and the title becomes the one for
    // DEVU.
    app::title_main_window(app, db);
    EXPECT_EQ(app.titles, (std::vector<std::string>{"main: TALVIK", "main: TALVIK Restaurant",
                                                    "main: TALVIK Café"}));
}

}  // namespace
