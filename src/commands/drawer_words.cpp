/*
 * Words a failed cash removal for the counter: the two kinds with their own wording are tested
 * first, and whatever is left keeps its own error under the row's code.
 */
#include "commands/drawer_words.hpp"

#include <cstdint>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "commands/texts.hpp"
#include "core/app_error.hpp"
#include "domain/money.hpp"

namespace commands {

envelope::CommandError drawer_failure(const app::CommandRow& row, const core::AppError& e) {
    if (e.is(core::AppError::Kind::AccessDenied)) {
        return {"AUTH_FORBIDDEN",
                core::AppError::Validation(core::texts::commands::kOwnerOrManagerOnly)};
    }
    if (e.is(core::AppError::Kind::InsufficientDrawerCash)) {
        // Fields 0 and 1 must each hold a std::int64_t: `at` throws when one is absent, `std::get`
        // when it has another type.
        const auto cents = [&](std::size_t i) { return std::get<std::int64_t>(e.fields().at(i)); };
        return {
            "DRAWER_INSUFFICIENT",
            core::AppError::Validation(core::texts::commands::kDrawerShort,
                                       money::pounds_text(cents(0)), money::pounds_text(cents(1)))};
    }
    return {std::string(row.code()), e};
}

}  // namespace commands
