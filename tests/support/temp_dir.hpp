#pragma once
// A fresh folder per test, removed afterwards, and a data home (the application-data and
// documents folders) pointed into one for a scope.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/scoped_env.hpp"

namespace test_support {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "talvik-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points XDG_DATA_HOME and XDG_DOCUMENTS_DIR at a fresh folder for its lifetime and puts the
// old values back afterwards, so that homes nest and the next test finds its own environment.
class ScopedDataHome {
public:
    std::filesystem::path data_home() const { return dir_.path() / "data"; }
    std::filesystem::path documents() const { return dir_.path() / "Documents"; }
    std::filesystem::path app_dir() const { return data_home() / "TALVIK" / "Devu"; }

private:
    TempDir dir_;
    ScopedEnv data_{"XDG_DATA_HOME", data_home().string()};
    ScopedEnv documents_{"XDG_DOCUMENTS_DIR", documents().string()};
};

}  // namespace test_support
