#include "commands/framework/frame.hpp"

namespace app {

envelope::CommandError service_failure(const CommandRow& row, const core::AppError& error) {
    if (error.is(core::AppError::Kind::AccessDenied) && row.has_code("AUTH_FORBIDDEN")) {
        return {"AUTH_FORBIDDEN", error.fmt()};
    }
    if (error.is(core::AppError::Kind::InsufficientDrawerCash) && row.has_code("DRAWER_INSUFFICIENT")) {
        return {"DRAWER_INSUFFICIENT", error.fmt()};
    }
    return {std::string(row.code()), error.fmt()};
}

envelope::CommandError session_failure(const core::AppError& error) { return {"AUTH_ERROR", error.fmt()}; }

}  // namespace app
