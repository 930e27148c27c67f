#pragma once
// The program's own sources, for the tests that hold a rule over every place of one kind (every
// drawer writer, every thread): they read the places from the code, so a new one is held to the
// rule the day it is written.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct SourceFile {
    std::string path;  // from the root of the tree, "src/main/setup.cpp"
    std::string text;
};

// This header's path as the compiler was given it is absolute, or (under a compiler cache that
// rewrites paths) relative to the build folder, where the test program lives.
inline std::filesystem::path source_root() {
    std::filesystem::path here(__FILE__);
    if (here.is_relative())
        here = std::filesystem::read_symlink("/proc/self/exe").parent_path() / here;
    return std::filesystem::weakly_canonical(here).parent_path().parent_path().parent_path();
}

// Every .cpp and .hpp under `folder` (from the root), in path order.
inline std::vector<SourceFile> source_files(std::string_view folder) {
    const auto root = source_root();
    std::vector<SourceFile> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        out.push_back({entry.path().lexically_relative(root).string(), text.str()});
    }
    std::sort(out.begin(), out.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return out;
}

}  // namespace test_support
