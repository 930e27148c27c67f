#pragma once
// The removal and import commands answer a refused role with a fixed sentence of their own,
// never the screen check's text; every other failure is the row's code with the display text.

#include <string>
#include <string_view>

#include "commands/framework/call.hpp"
#include "commands/texts.hpp"
#include "core/app_error.hpp"

namespace commands {

inline constexpr const auto& kRemoveRefused = core::texts::commands::kRemoveRefused;
inline constexpr const auto& kImportRefused = core::texts::commands::kImportRefused;
inline constexpr const auto& kMenuImportRefused = core::texts::commands::kMenuImportRefused;

template <const core::Said<core::ErrorKind::Validation, 0>& Sentence>
envelope::CommandError fixed_refusal(const app::CommandRow& row, const core::AppError& error) {
    if (error.is(core::AppError::Kind::AccessDenied)) {
        return {"AUTH_FORBIDDEN", core::AppError::Validation(Sentence)};
    }
    return {std::string(row.code()), error};
}

}  // namespace commands
