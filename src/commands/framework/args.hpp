#pragma once
// Reading a command's arguments by their camelCase keys. A missing required key, a value of
// the wrong JSON type (null for a required one included) or a repeated key refuses the call
// with "invalid args `{key}` for command `{command}`: {detail}" before anything else runs.
// Keys the command does not read are ignored; null in an optional argument means "not given".
// A value outside its bound (core/bounds.hpp: named by the read, or by the record's field list)
// does not stop the reading: the first one is kept, and the runner answers it with the row's
// failure envelope once every argument has been read, before any lock is taken.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/framework/arg_text.hpp"
#include "core/app_error.hpp"
#include "core/bounded.hpp"
#include "core/bounds.hpp"
#include "core/field_shapes.hpp"
#include "core/fields.hpp"

namespace app {

// A call refused before any envelope exists; the error's display text is what the page
// receives.
class CallRejected : public std::exception {
public:
    explicit CallRejected(core::AppError error) : error_(std::move(error)) {}
    const char* what() const noexcept override { return error_.what(); }
    const core::AppError& error() const noexcept { return error_; }
    const std::string& text() const noexcept { return error_.fmt(); }

private:
    core::AppError error_;
};

// A value that does not fit the declared type; `what()` is the detail of the refusal.
class ArgTypeError : public std::exception {
public:
    explicit ArgTypeError(std::string detail) : detail_(std::move(detail)) {}
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    std::string detail_;
};

// "string \"abc\"", "integer `5`", "null" …: how a value appears in a type-mismatch detail.
// A longer text shows only its first 64 characters (whole UTF-8 characters), then "…", so
// that a refusal never carries a large value back to the page.
std::string describe_json(const nlohmann::json& v);

// "invalid type: {actual}, expected {expected}".
[[noreturn]] void throw_type_mismatch(const nlohmann::json& v, std::string_view expected);

// How one declared type is read from a JSON value. A record that lists its `fields`
// (core/fields.hpp) gets its reader from the list; one with rules of its own declares a static
// `read_json(const nlohmann::json&)` answering the record or the refusal detail, or a static
// `read_record(RecordReader&)`.
template <class T, class = void>
struct ArgReader;

class RecordReader;

// Fields of an argument record, read by camelCase key from an object, or by position in
// declaration order from an array of the field values. Fields must be read in declaration
// order, then finish() called. Unknown keys are ignored; null in an optional field counts as
// absent. A member of the wrong type is reported before a missing field: the first missing one
// is held until every field was read.
class RecordReader {
public:
    // `name` names the record in a length mismatch; `field_count` is the number of fields it
    // declares, the longest an array form may be, and `fewest` the shortest (the fields past
    // it are then left out).
    RecordReader(const nlohmann::json& value, std::string_view name, std::size_t field_count,
                 std::size_t fewest);
    RecordReader(const nlohmann::json& value, std::string_view name, std::size_t field_count)
        : RecordReader(value, name, field_count, field_count) {}

    template <class T>
    T required(std::string_view key) {
        const nlohmann::json* v = next(key);
        if (!v) {
            if constexpr (std::is_default_constructible_v<T>) {
                if (!missing_) missing_ = std::string(key);
                return T{};
            } else {
                throw ArgTypeError(missing_field(key));
            }
        }
        return ArgReader<T>::read(*v);
    }

    // Throws ArgTypeError for the first missing required field.
    void finish() const {
        if (missing_) throw ArgTypeError(missing_field(*missing_));
    }

    template <class T>
    std::optional<T> optional(std::string_view key) {
        const nlohmann::json* v = next(key);
        if (!v || v->is_null()) return std::nullopt;
        return ArgReader<T>::read(*v);
    }

    // A field that may be left out but, when given, must hold its type: unlike optional(),
    // null is refused unless T itself admits it.
    template <class T>
    std::optional<T> present(std::string_view key) {
        const nlohmann::json* v = next(key);
        if (!v) return std::nullopt;
        return ArgReader<T>::read(*v);
    }

    // A field of std::optional type is optional, every other one required.
    template <class M>
    M field(std::string_view key) {
        if constexpr (core::is_optional<M>) {
            return optional<typename M::value_type>(key);
        } else {
            return required<M>(key);
        }
    }

private:
    const nlohmann::json* next(std::string_view key);
    static std::string missing_field(std::string_view key) {
        return "missing field `" + std::string(key) + "`";
    }

    const nlohmann::json& value_;
    std::size_t position_ = 0;
    std::optional<std::string> missing_{};
};

// The arguments of one call.
class Args {
public:
    Args(std::string_view command, nlohmann::json value, ArgDefects defects = {})
        : command_(command), value_(std::move(value)), defects_(std::move(defects)) {}

    // Arguments that read nothing: each read is written down in `reads` (its key, its shape
    // and the bound it names) and answered with the type's empty value, so that a handler run
    // over them tells every value its command takes.
    static Args listing(std::string_view command, std::vector<core::ValueShape>& reads) {
        Args out(command, nlohmann::json::object());
        out.listing_ = &reads;
        return out;
    }

    std::string_view command() const noexcept { return command_; }
    const nlohmann::json& value() const noexcept { return value_; }

    // Throws CallRejected.
    template <class T>
    T required(std::string_view key) const {
        if (listing_) return listed<T>(key, nullptr);
        const nlohmann::json* v = lookup(key);
        if (!v) reject(key, missing_detail(key));
        return read<T>(key, *v);
    }

    // Throws CallRejected.
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        if (listing_) return listed<std::optional<T>>(key, nullptr);
        const nlohmann::json* v = lookup(key);
        if (!v || v->is_null()) return std::nullopt;
        return read<T>(key, *v);
    }

    // The same, with the bound the value must keep.
    template <class T>
    T required(std::string_view key, const bounds::Bound& bound) const {
        if (listing_) return listed<T>(key, &bound);
        T value = required<T>(key);
        keep_first(core::value_fault(bound, value));
        return value;
    }
    template <class T>
    std::optional<T> optional(std::string_view key, const bounds::Bound& bound) const {
        if (listing_) return listed<std::optional<T>>(key, &bound);
        auto value = optional<T>(key);
        keep_first(core::value_fault(bound, value));
        return value;
    }

    // A record whose fields are the call's own arguments, each read by its key as the record's
    // list declares it (an edit that takes its values beside its id): a kept field is left to
    // the service (core::Field::kept), every other keeps its bound here.
    template <core::Record R>
    R fields() const {
        R out{};
        core::for_each_field<R>([&](const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::value_type;
            if (listing_) {
                listing_->push_back(core::field_shape(f));
                return;
            }
            if constexpr (core::is_optional<M>) {
                out.*f.member = optional<typename M::value_type>(f.key);
            } else {
                out.*f.member = required<M>(f.key);
            }
            if (f.bound && !f.kept) keep_first(core::value_fault(*f.bound, out.*f.member));
        });
        return out;
    }

    // The first value read so far that left its bound, as the refusal to answer.
    const std::optional<core::AppError>& refusal() const noexcept { return refusal_; }

    // A value outside its bound found inside a value read (the records of a JSON text the
    // handler looks into), answered as any other: after the caller checks, before the lock.
    void refuse_inside(std::optional<core::AppError> fault) const { keep_first(std::move(fault)); }

private:
    // A read of listing arguments: an optional is answered as given, so that what a handler
    // reads only when it is there is listed too.
    template <class T>
    T listed(std::string_view key, const bounds::Bound* bound) const {
        listing_->push_back(core::shape_of<T>(key, bound));
        if constexpr (core::is_optional<T>) {
            return T{typename T::value_type{}};
        } else {
            return T{};
        }
    }

    template <class T>
    T read(std::string_view key, const nlohmann::json& v) const {
        try {
            T value = ArgReader<T>::read(v);
            keep_first(core::bound_fault(value));
            return value;
        } catch (const ArgTypeError& e) {
            reject(key, e.what());
        }
    }
    void keep_first(std::optional<core::AppError> fault) const {
        if (fault && !refusal_) refusal_ = std::move(fault);
    }

    // The value under `key`, or nullptr when absent; a repeated key refuses the call.
    const nlohmann::json* lookup(std::string_view key) const;
    std::string missing_detail(std::string_view key) const;
    [[noreturn]] void reject(std::string_view key, std::string_view detail) const;

    std::string_view command_;
    nlohmann::json value_;
    ArgDefects defects_;
    mutable std::optional<core::AppError> refusal_{};
    std::vector<core::ValueShape>* listing_ = nullptr;
};

// ---- readers of the plain types ----

template <>
struct ArgReader<std::string> {
    static std::string read(const nlohmann::json& v) {
        if (!v.is_string()) throw_type_mismatch(v, "a string");
        return v.get<std::string>();
    }
};

template <>
struct ArgReader<bool> {
    static bool read(const nlohmann::json& v) {
        if (!v.is_boolean()) throw_type_mismatch(v, "a boolean");
        return v.get<bool>();
    }
};

// Signed and unsigned integers of every width: only JSON integers that fit.
template <class T>
struct ArgReader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T read(const nlohmann::json& v) {
        const std::string_view name = type_name();
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                out_of_range(v, name);
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            const auto i = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (i < 0) out_of_range(v, name);
                if (static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max())
                    out_of_range(v, name);
            } else {
                if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
                    out_of_range(v, name);
            }
            return static_cast<T>(i);
        }
        throw_type_mismatch(v, name);
    }

private:
    static constexpr std::string_view type_name() {
        if constexpr (std::is_signed_v<T>) {
            if constexpr (sizeof(T) == 1)
                return "i8";
            else if constexpr (sizeof(T) == 2)
                return "i16";
            else if constexpr (sizeof(T) == 4)
                return "i32";
            else
                return "i64";
        } else {
            if constexpr (sizeof(T) == 1)
                return "u8";
            else if constexpr (sizeof(T) == 2)
                return "u16";
            else if constexpr (sizeof(T) == 4)
                return "u32";
            else
                return "u64";
        }
    }
    [[noreturn]] static void out_of_range(const nlohmann::json& v, std::string_view name) {
        throw ArgTypeError("invalid value: " + describe_json(v) + ", expected " +
                           std::string(name));
    }
};

// Any JSON number.
template <>
struct ArgReader<double> {
    static double read(const nlohmann::json& v) {
        if (!v.is_number()) throw_type_mismatch(v, "f64");
        return v.get<double>();
    }
};

// Any JSON value, kept as it is (for texts that a service parses itself).
template <>
struct ArgReader<nlohmann::json> {
    static nlohmann::json read(const nlohmann::json& v) { return v; }
};

template <class T>
struct ArgReader<std::vector<T>> {
    static std::vector<T> read(const nlohmann::json& v) {
        if (!v.is_array()) throw_type_mismatch(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) out.push_back(ArgReader<T>::read(item));
        return out;
    }
};

// A nullable value inside a list or record: null gives nothing.
template <class T>
struct ArgReader<std::optional<T>> {
    static std::optional<T> read(const nlohmann::json& v) {
        if (v.is_null()) return std::nullopt;
        return ArgReader<T>::read(v);
    }
};

template <class T>
concept ReadsOwnJson = requires(const nlohmann::json& v) {
    { T::read_json(v) } -> std::same_as<std::expected<T, std::string>>;
};

template <class T>
concept ReadsRecord = requires(RecordReader& r) {
    { T::read_record(r) } -> std::same_as<T>;
};

template <class T>
requires(ReadsOwnJson<T> || ReadsRecord<T> || core::Record<T>) struct ArgReader<T> {
    static T read(const nlohmann::json& v) {
        if constexpr (ReadsOwnJson<T>) {
            auto record = T::read_json(v);
            if (!record) throw ArgTypeError(std::move(record.error()));
            return std::move(*record);
        } else if constexpr (ReadsRecord<T>) {
            RecordReader r(v, T::record_name, T::field_count);
            T out = T::read_record(r);
            r.finish();
            return out;
        } else {
            RecordReader r(v, core::record_name<T>(), core::field_count<T>,
                           core::fewest_elements<T>());
            T out{};
            core::for_each_field<T>([&](const auto& f) {
                using M = typename std::remove_cvref_t<decltype(f)>::value_type;
                if (!f.defaulted) {
                    out.*f.member = r.template field<M>(f.key);
                } else if constexpr (core::is_optional<M>) {
                    out.*f.member = r.template present<typename M::value_type>(f.key);
                } else if (auto given = r.template present<M>(f.key)) {
                    out.*f.member = std::move(*given);
                }
            });
            r.finish();
            return out;
        }
    }
};

}  // namespace app
