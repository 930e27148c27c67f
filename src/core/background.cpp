#include "core/background.hpp"

#include <exception>
#include <iostream>
#include <ostream>
#include <string>

#include <fmt/format.h>

#include "core/app_error.hpp"

namespace core {

void report_failure(std::ostream& err, std::string_view what,
                    const std::function<void()>& work) noexcept {
    std::string reason;
    try {
        work();
        return;
    } catch (const AppError& e) {
        reason = e.fmt();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unknown failure";
    }
    // Even the line may fail (no memory left for it): the thread still ends quietly.
    try {
        err << fmt::format("{}: {}", what, reason) << std::endl;
    } catch (...) {
    }
}

void report_failure(std::string_view what, const std::function<void()>& work) noexcept {
    report_failure(std::cerr, what, work);
}

}  // namespace core
