#pragma once
// The text a user sees for a service failure in the commands that answer "HR_ERROR": fixed
// sentences for a refused role, a negative amount and wrong credentials, the validation
// message alone, and the display text for everything else.

#include <string>

#include "commands/texts.hpp"
#include "core/app_error.hpp"

namespace app {

inline constexpr const auto& kAccessDeniedText = core::texts::commands::kAccessDeniedText;
inline constexpr const auto& kNegativeAmountText = core::texts::commands::kNegativeAmountText;
inline constexpr const auto& kInvalidCredentialsText =
    core::texts::commands::kInvalidCredentialsText;

// The error whose display text the user sees in place of `error`.
core::AppError user_error(const core::AppError& error);
std::string user_error_message(const core::AppError& error);

}  // namespace app
