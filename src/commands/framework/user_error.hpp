#pragma once
// The text a user sees for a service failure in the commands that answer "HR_ERROR": fixed
// sentences for a refused role, a negative amount and wrong credentials, the validation
// message alone, and the display text for everything else.

#include <string>
#include <string_view>

namespace core {
class AppError;
}

namespace app {

inline constexpr std::string_view kAccessDeniedText = "هذه العملية متاحة لحساب المدير فقط.";
inline constexpr std::string_view kNegativeAmountText = "المبلغ لا يمكن أن يكون سالبًا.";
inline constexpr std::string_view kInvalidCredentialsText = "اسم المستخدم أو رمز الدخول غير صحيح.";

std::string user_error_message(const core::AppError& error);

}  // namespace app
