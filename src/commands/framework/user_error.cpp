#include "commands/framework/user_error.hpp"

#include "core/app_error.hpp"

namespace app {

std::string user_error_message(const core::AppError& error) {
    switch (error.kind()) {
        case core::AppError::Kind::AccessDenied: return std::string(kAccessDeniedText);
        case core::AppError::Kind::NegativeAmount: return std::string(kNegativeAmountText);
        case core::AppError::Kind::InvalidCredentials: return std::string(kInvalidCredentialsText);
        case core::AppError::Kind::Validation: return std::string(error.message());
        default: return error.fmt();
    }
}

}  // namespace app
