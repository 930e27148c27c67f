// The desktop launcher against real processes: the target reaches the program as one argument,
// whatever it holds, and a program that cannot start is reported, not thrown.

#include "infrastructure/platform/process_launcher.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

TEST(ProcessLauncher, HandsTheTargetOverAsOneArgumentWithoutAShell) {
    test_support::TempDir dir;
    // A name a shell would split and expand; touch must receive it whole.
    const std::filesystem::path target = dir.path() / "a b;$(echo x)&c";
    platform::ProcessLauncher launcher("touch");
    ASSERT_TRUE(launcher.open(target.string()).has_value());
    launcher.wait_for_children();
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
}

TEST(ProcessLauncher, AProgramThatIsMissingIsReported) {
    platform::ProcessLauncher launcher("talvik-no-such-handler");
    EXPECT_EQ(launcher.open("https://wa.me/20100"),
              std::unexpected(std::string("No such file or directory")));
    launcher.wait_for_children();
}

}  // namespace
