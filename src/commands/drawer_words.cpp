#include "commands/drawer_words.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "domain/money.hpp"

namespace commands {

namespace {

constexpr std::string_view kOwnerOrManagerOnly = "العملية دي للمالك أو المدير بس.";
constexpr std::string_view kDrawerShort = "الدرج فيه {} ج.م بس، والمطلوب {} ج.م.";

}  // namespace

envelope::CommandError drawer_failure(const app::CommandRow& row, const core::AppError& e) {
    if (e.is(core::AppError::Kind::AccessDenied)) {
        return {"AUTH_FORBIDDEN", std::string(kOwnerOrManagerOnly)};
    }
    if (e.is(core::AppError::Kind::InsufficientDrawerCash)) {
        const auto cents = [&](std::size_t i) { return std::get<std::int64_t>(e.fields().at(i)); };
        return {"DRAWER_INSUFFICIENT",
                fmt::format(fmt::runtime(kDrawerShort), money::pounds_text(cents(0)),
                            money::pounds_text(cents(1)))};
    }
    return {std::string(row.code()), e.fmt()};
}

}  // namespace commands
