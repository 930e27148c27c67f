#pragma once
// The fixture every database test starts from: a fresh, fully migrated file with the log in the
// test's folder (see DbFile for its helpers), and the capture of what a callable throws.

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "support/db_file.hpp"
#include "support/texts.hpp"

namespace test_support {

// The largest amount or count a stored integer holds, where a test takes a sum to its edge.
inline constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// The refusal of a screen the caller's role does not open, as the page shows it.
inline const std::string kScreenDenied =
    "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات».";

class MigratedFile : public ::testing::Test, public DbFile {
protected:
    explicit MigratedFile(Schema schema = Schema::latest) : DbFile(schema) {}
};

// The core::AppError that `f` throws; fails the test when it throws none.
template <class F>
core::AppError thrown(F&& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no core::AppError thrown";
    return core::AppError::Validation(core::texts::testing::kAnyWords, "<nothing thrown>");
}

// The display text of the core::AppError that `f` throws, or "no error".
template <class F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const core::AppError& e) {
        return e.fmt();
    }
    return "no error";
}

// The kind of the core::AppError that `f` throws; fails the test when it throws none.
template <class F>
core::AppError::Kind error_kind(F&& f) {
    return thrown(std::forward<F>(f)).kind();
}

}  // namespace test_support
