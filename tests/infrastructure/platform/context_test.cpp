/*
 * Pins down what generate_context() puts together: identity, main window, policy, assets, icon and
 * permissions. The policy is compared with its literal text once, and the context's copy is then
 * compared with the function's result. Each test builds what it needs, so they can run in any
 * order. The last one hands in an asset table of its own to see the call fail.
 */
#include <gtest/gtest.h>

#include "infrastructure/platform/context.hpp"

namespace {

TEST(AppContext, PolicyTextHasItsDirectivesInOrder) {
    // The pieces join into one string, so the space that ends a piece is part of the expected
    // text.
    EXPECT_EQ(context::content_security_policy(),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob:; font-src 'self' data:; "
              "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; "
              "base-uri 'self'; form-action 'self'; frame-ancestors 'none'");
}

TEST(AppContext, DescribesTheMainWindowAndIdentity) {
    const context::AppContext ctx = context::generate_context();
    EXPECT_EQ(ctx.identity.product_name, "TALVIK");
    EXPECT_EQ(ctx.identity.version, "0.1.0");
    EXPECT_EQ(ctx.identity.identifier, "com.devu.talvik");

    // ASSERT ends the test here if the count is off, before main_window() is asked for.
    ASSERT_EQ(ctx.windows.size(), 1u);
    const context::WindowConfig& main = ctx.main_window();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "TALVIK");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 800);
    EXPECT_TRUE(main.resizable);
    EXPECT_TRUE(main.decorated);
    EXPECT_TRUE(main.visible);
    EXPECT_TRUE(main.focused);
    EXPECT_FALSE(main.maximized);
    EXPECT_FALSE(main.fullscreen);
    EXPECT_FALSE(main.always_on_top);
    EXPECT_FALSE(main.skip_taskbar);
    EXPECT_FALSE(main.zoom_hotkeys);

    EXPECT_EQ(ctx.content_security_policy, context::content_security_policy());
    // Comparing the pointers shows that the context refers to the embedded table itself and not to
    // a copy.
    EXPECT_EQ(ctx.assets.data(), assets::embedded().data());
    EXPECT_EQ(ctx.icon.width, 32);
    EXPECT_EQ(ctx.icon.height, 32);
    // 32 x 32 pixels at 4 bytes each make 4096.
    EXPECT_EQ(ctx.icon.rgba.size(), 4096u);
}

TEST(AppContext, OnlyTheMainPageMaySubscribeToEvents) {
    const context::Permissions p = context::generate_context().permissions;
    struct Case {
        const char* window;
        std::string_view call;
        bool allowed;
    };
    // Window and call must both fit: "bar" may not listen although "main" may, and "main" gets no
    // other shell call listed here.
    const Case cases[] = {
        {"main", context::kListen, true},     {"main", context::kUnlisten, true},
        {"bar", context::kListen, false},     {"call", context::kUnlisten, false},
        {"main", "shell:open_window", false}, {"main", "shell:set_title", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.allows_shell_call(c.window, c.call), c.allowed) << c.window << " " << c.call;
    }
}

TEST(AppContext, RefusesAnAssetTableWithoutThePage) {
    const unsigned char nothing[] = "";
    // The table is not empty but has no /index.html, so having some asset is not enough.
    const assets::Entry only_script[] = {{"/assets/a.js", nothing, 0, 0}};
    EXPECT_THROW(context::generate_context(only_script), std::runtime_error);
}

}  // namespace
