#include "commands/framework/user_error.hpp"

#include "core/app_error.hpp"

namespace app {

core::AppError user_error(const core::AppError& error) {
    switch (error.kind()) {
        case core::AppError::Kind::AccessDenied:
            return core::AppError::Validation(kAccessDeniedText);
        case core::AppError::Kind::NegativeAmount:
            return core::AppError::Validation(kNegativeAmountText);
        case core::AppError::Kind::InvalidCredentials:
            return core::AppError::Validation(kInvalidCredentialsText);
        default: return error;
    }
}

std::string user_error_message(const core::AppError& error) { return user_error(error).fmt(); }

}  // namespace app
