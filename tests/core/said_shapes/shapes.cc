// Each SHAPE is one way a text could reach a person without being declared: none of them may
// compile. SHAPE 0 is the declared way, which must (so that a failure of the others is the
// compiler refusing the shape, not a broken include).
#include <exception>
#include <string>
#include <string_view>

#include "commands/texts.hpp"
#include "commands/framework/envelope.hpp"
#include "core/app_error.hpp"
#include "core/texts.hpp"

using core::AppError;

#if SHAPE == 0
AppError shape() { return AppError::AccessDenied(core::texts::commands::kOwnerPrivilegeRequired); }
#elif SHAPE == 1  // a literal
AppError shape() { return AppError::Validation("Tip jar is empty"); }
#elif SHAPE == 2  // a local assigned after its declaration
AppError shape() {
    std::string why;
    why = "Tip jar is empty";
    return AppError::Validation(why);
}
#elif SHAPE == 3  // a forwarding function, wherever it is declared
std::string why();
AppError shape() { return AppError::Database(why()); }
#elif SHAPE == 4  // an English text with one Arabic letter
AppError shape() { return AppError::Validation(std::string("Tip jar ج is empty")); }
#elif SHAPE == 5  // a library's words
AppError shape(const std::exception& e) { return AppError::Validation(e.what()); }
#elif SHAPE == 6  // the constructor of the error type
AppError shape() { return AppError(AppError::Kind::Validation, {std::string("Tip jar is empty")}); }
#elif SHAPE == 7  // an alias of the error type
using Refusal = core::AppError;
Refusal shape() { return Refusal::ImportRejected(std::string_view("Tip jar is empty")); }
#elif SHAPE == 8  // a bound's text held in a named constant
constexpr std::string_view kTip = "Tip jar is empty";
AppError shape() { return AppError::Validation(kTip); }
#elif SHAPE == 9  // a text of one kind raised as another
AppError shape() { return AppError::Validation(core::texts::commands::kOwnerPrivilegeRequired); }
#elif SHAPE == 10  // a declared text given too few values
AppError shape() { return AppError::Validation(core::texts::basic::kEngineWords); }
#elif SHAPE == 11  // a command's failure with a text of its own
envelope::CommandError shape() { return {"X_ERROR", std::string("Tip jar is empty")}; }
#elif SHAPE == 12  // a command's failure written by hand
auto shape() { return envelope::CommandResponse<>::fail("X_ERROR", std::string("Tip jar is empty")); }
#elif SHAPE == 13  // a declared text made outside the lists
constexpr core::Said<core::ErrorKind::Validation, 0> kTip{"Tip jar is empty", false};
#elif SHAPE == 14  // a group of texts that is not one of the listed groups
namespace core::texts {
struct tips {
    static constexpr Said<ErrorKind::Validation, 0> kEmpty{"Tip jar is empty", false};
};
}  // namespace core::texts
#endif
