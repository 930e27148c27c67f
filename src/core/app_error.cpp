/*
 * Builds the errors and their display text. The kinds table supplies a template for each kind, the
 * private constructor renders it once with the carried fields, and later reads return the stored
 * string. A declared sentence is filled with its values first and then carried as a single text
 * field, so rendering has two stages.
 */
#include "core/app_error.hpp"

#include <stdexcept>

#include <array>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/texts.hpp"

namespace core {

namespace {

struct KindInfo {
    std::string_view name;
    // How many leading fields are carried but left out of the display text.
    std::size_t hidden;
    std::string_view tmpl;
};

// Indexed by the numeric value of the kind, so the entries must stand in the order of the
// enumerators.
constexpr std::array kinds{
#define X(name, hidden, tmpl) KindInfo{#name, hidden, tmpl},
#include "core/app_error_kinds.inc"
#undef X
};

std::string field_text(const AppError::Field& f) {
    return std::visit(
        [](const auto& v) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v;
            } else {
                return fmt::to_string(v);
            }
        },
        f);
}

std::string render(const KindInfo& info, const std::vector<AppError::Field>& fields) {
    std::string out;
    out.reserve(info.tmpl.size() + 16);
    // With one hidden field, the template "Bad {}" and the fields 7 and "x" give "Bad x". A place
    // without a field becomes nothing, and braces inside a field's text are copied as they are,
    // since the scan covers the template alone.
    std::size_t next = info.hidden;
    const auto t = info.tmpl;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '{' && i + 1 < t.size() && t[i + 1] == '}') {
            if (next < fields.size()) out += field_text(fields[next]);
            ++next;
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

}  // namespace

AppError::AppError(Kind kind, std::vector<Field> fields)
    : kind_(kind),
      fields_(std::move(fields)),
      display_(render(kinds[static_cast<std::size_t>(kind)], fields_)) {}

std::string AppError::fill(std::string_view text, const std::vector<Field>& values) {
    std::string out;
    out.reserve(text.size() + 16);
    auto next = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
            if (next != values.end()) out += field_text(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

AppError AppError::of(const AnySaid& said, std::vector<Field> values) {
    const KindInfo& info = kinds[static_cast<std::size_t>(said.kind())];
    // The named constructors check this at compile time; here the kind is known only at run time,
    // so a mismatch throws.
    if (!carries_sentence(info.tmpl) || values.size() != said.places()) {
        throw std::logic_error(fmt::format("the text \"{}\" raised as {} with {} values",
                                           said.text(), info.name, values.size()));
    }
    return AppError(said.kind(), std::vector<Field>{Field(fill(said.text(), values))});
}

AppError AppError::from_sqlite(int primary_code, int extended_code, std::string message) {
    AppError e = Database(texts::basic::kEngineWords, std::move(message));
    e.sqlite_code_ = primary_code;
    e.sqlite_extended_code_ = extended_code;
    return e;
}

AppError AppError::from_json(const std::exception& e) {
    return Database(texts::basic::kLibraryWords, std::string(e.what()));
}

std::string_view AppError::kind_name() const noexcept {
    return kinds[static_cast<std::size_t>(kind_)].name;
}

std::string_view AppError::message() const noexcept {
    for (const auto& f : fields_) {
        // The view points into this error's own field and must not outlive it; an error that
        // carries only numbers gives an empty view.
        if (const auto* s = std::get_if<std::string>(&f)) return *s;
    }
    return {};
}

}  // namespace core
