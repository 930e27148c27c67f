#pragma once
// The removal and import commands answer a refused role with a fixed sentence of their own,
// never the screen check's text; every other failure is the row's code with the display text.

#include <string>
#include <string_view>

#include "commands/framework/call.hpp"
#include "core/app_error.hpp"

namespace commands {

inline constexpr std::string_view kRemoveRefused = "المسح للمالك أو المدير بس.";
inline constexpr std::string_view kImportRefused = "الاستيراد متاح للمالك والمدير فقط.";
inline constexpr std::string_view kMenuImportRefused = "استيراد المنيو متاح لحساب المدير فقط.";

template <const std::string_view& Sentence>
envelope::CommandError fixed_refusal(const app::CommandRow& row, const core::AppError& error) {
    if (error.is(core::AppError::Kind::AccessDenied)) {
        return {"AUTH_FORBIDDEN", std::string(Sentence)};
    }
    return {std::string(row.code()), error.fmt()};
}

}  // namespace commands
