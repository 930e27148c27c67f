/*
 * Chooses the wording for an application error: three kinds map to fixed texts, validation errors
 * give their own message, and the others their formatted text.
 */
#include "main/user_error.hpp"

namespace app {

std::string user_error_message(const AppError& error) {
    switch (error.kind()) {
        case AppError::Kind::AccessDenied: return std::string(kAccessDeniedText);
        case AppError::Kind::NegativeAmount: return std::string(kNegativeAmountText);
        case AppError::Kind::InvalidCredentials: return std::string(kInvalidCredentialsText);
        case AppError::Kind::Validation: return std::string(error.message());
        default: return error.fmt();
    }
}

}  // namespace app
