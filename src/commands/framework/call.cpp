/*
 * Turns work that ended without an answer into validation errors, the last of them sent as the
 * reply's rejection.
 */
#include "commands/framework/call.hpp"

#include <string_view>

#include <fmt/format.h>

#include "commands/framework/detail.hpp"

namespace app {

namespace {}  // namespace

core::AppError detail::worker_failure(const std::exception& e) {
    return core::AppError::Validation(core::texts::commands::kWorkerPanicked,
                                      std::string(e.what()));
}

core::AppError detail::worker_failure_unknown() {
    return core::AppError::Validation(core::texts::commands::kWorkerPanickedUnknown);
}

void Reply::finish_unanswered() noexcept {
    if (!done_) return;
    // Reply's destructor and noexcept move assignment come through here, so an exception that
    // escaped would end the process.
    try {
        reject(core::AppError::Validation(core::texts::commands::kWorkerCancelled));
    } catch (...) {
    }
}

}  // namespace app
