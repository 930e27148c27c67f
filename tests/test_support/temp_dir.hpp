/*
 * Gives a test its own folder on disk and, through ScopedDataHome, environment variables that lead
 * into it. TempDir owns the folder from construction to destruction; the variables are
 * process-wide, so they affect all code running meanwhile.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "talvik-test-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so tmpl holds the real path only after
        // this call.
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    // A copy would delete the folder while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points XDG_DATA_HOME (and the documents folder) at a fresh folder for the test's lifetime.
class ScopedDataHome {
public:
    ScopedDataHome() {
        ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (dir_.path() / "Documents").c_str(), 1);
    }
    ~ScopedDataHome() {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    std::filesystem::path data_home() const { return dir_.path() / "data"; }
    std::filesystem::path app_dir() const { return data_home() / "TALVIK" / "Devu"; }

private:
    TempDir dir_;
};

}  // namespace test_support
