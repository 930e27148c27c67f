// Every value every command takes, listed by running each handler's own reads (its arguments
// and the field lists of its records), holds a bound from the one table or names why it has
// none; and every bound holds at its edges through the router: one past it refused with the
// bound's text and nothing written, the edge itself let through the door.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/menu_import/file.hpp"
#include "application/purchase_import/file.hpp"
#include "application/recipe_import/file.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/call.hpp"
#include "commands/framework/envelope.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/field_shapes.hpp"
#include "support/command_calls.hpp"
#include "support/file_rows.hpp"

namespace every_value_bound {

using nlohmann::json;
using Kind = core::ValueShape::Kind;
using bounds::Shape;

// An id that names no record, so a call let through the door changes nothing it finds.
constexpr std::int64_t kNoSuchId = 900'000'001;

// A number's field shares its sentence with the service's rule for its characters, so its
// values are made of digits.
bool digits(const bounds::Bound& b) {
    return &b == &bounds::kSettingsPhone || &b == &bounds::kPhone;
}

// A value the door lets through for a shape (the bound's lowest, a plain text, a real day).
json sample(const core::ValueShape& s) {
    const bounds::Bound* b = s.bound;
    switch (s.kind) {
        case Kind::flag: return false;
        case Kind::fraction: return 1;
        case Kind::integer:
            if (b && b->shape == Shape::number) {
                return std::max<std::int64_t>(b->min, std::min<std::int64_t>(1, b->max));
            }
            if (b && b->shape == Shape::looked_up_id) return kNoSuchId;
            return std::max<std::int64_t>(s.lowest, 0);
        case Kind::text:
            if (!b) return "x";
            switch (b->shape) {
                case Shape::date:
                case Shape::moment: return "2026-01-15";
                case Shape::clock_time: return "10:00";
                case Shape::month: return "2026-01";
                case Shape::name:
                case Shape::note:
                    return test_support::repeated(digits(*b) ? "1" : "ب",
                                                  std::max<std::int64_t>(b->min, 1));
                default: return "x";
            }
        case Kind::record: {
            json out = json::object();
            for (const auto& p : s.parts) out[p.key] = sample(p);
            return out;
        }
        case Kind::list: return json::array({sample(s.parts.front())});
        case Kind::other: return s.optional ? json(nullptr) : json::object();
    }
    return nullptr;
}

// A value reached from the arguments: the keys and list positions on the way.
struct Leaf {
    std::vector<json> path;  // keys (strings) and list positions (0)
    const core::ValueShape* shape;
    std::string_view record;  // the record that holds it; empty for an argument
    std::string name() const {
        std::string out;
        for (const auto& p : path) out += p.is_string() ? "." + p.get<std::string>() : "[]";
        return out.substr(1);
    }
};

void leaves(const core::ValueShape& s, std::vector<json> path, std::vector<Leaf>& out,
            std::string_view record = {}) {
    if (!s.key.empty()) path.emplace_back(s.key);
    if (s.kind == Kind::record) {
        for (const auto& p : s.parts) leaves(p, path, out, s.record);
    } else if (s.kind == Kind::list) {
        path.emplace_back(0);
        leaves(s.parts.front(), path, out, record);
    } else if (s.kind != Kind::flag) {
        out.push_back({std::move(path), &s, record});
    }
}

json& at(json& args, const std::vector<json>& path) {
    json* v = &args;
    for (const auto& p : path) v = p.is_string() ? &(*v)[p.get<std::string>()] : &(*v)[0];
    return *v;
}

// A value just inside or just past one of a bound's edges; `refused` is the error it meets.
struct Probe {
    json value;
    std::optional<core::AppError> refused;
};

std::vector<Probe> probes(const core::ValueShape& s) {
    const bounds::Bound& b = *s.bound;
    std::vector<Probe> out;
    const auto number = [&](std::int64_t v) { out.push_back({v, bounds::fault(b, v)}); };
    const auto text = [&](const std::string& v) { out.push_back({v, bounds::fault(b, v)}); };
    switch (b.shape) {
        case Shape::number:
            if (s.kind == Kind::fraction) {
                out.push_back({static_cast<double>(b.max), std::nullopt});
                out.push_back({static_cast<double>(b.max) + 0.5, bounds::refusal(b)});
                break;
            }
            if (s.kind != Kind::integer) break;
            // A bound wider than the member's type leaves that edge to the type's own reader.
            if (b.max <= s.highest) number(b.max);
            if (b.max < s.highest) number(b.max + 1);
            if (!b.low_text.empty()) {
                number(b.min);
                if (b.min > s.lowest) number(b.min - 1);
            }
            break;
        case Shape::name:
        case Shape::note: {
            // A letter of two bytes, so that a length counted in bytes shows.
            const std::string unit = digits(b) ? "1" : "ب";
            // A link keeps the catalog's secure scheme, and its length.
            const std::string head = &b == &bounds::kLink ? "https://" : "";
            const auto length = static_cast<std::int64_t>(head.size());
            text(head + test_support::repeated(unit, b.max - length));
            text(head + test_support::repeated(unit, b.max + 1 - length));
            text(head + std::string("a\0b", 3));
            text(head +
                 "a\x01"
                 "b");
            if (!b.low_text.empty() && b.min > 0) {
                text(test_support::repeated(unit, b.min));
                text(test_support::repeated(unit, b.min - 1));
            }
            break;
        }
        case Shape::date:
            text("2028-02-29");
            text("2026-02-30");
            break;
        case Shape::moment:
            text("2026-12-31T23:59:59Z");
            text("2026-13-01");
            break;
        case Shape::clock_time:
            text("23:59");
            text("24:00");
            break;
        case Shape::month:
            text("2026-12");
            text("2026-13");
            break;
        default: break;
    }
    return out;
}

// Whether a value may go unbounded: an exemption named beside its field, or a list of ids
// that the service looks up one by one.
bool exempt(const bounds::Bound* b) { return b && (bounds::exempt(*b) || b->shape == Shape::ids); }

// An import file and the command that takes it as its `json` text: the file's values pass the
// same bounds, refused with the bound's text after the label of the row that holds them.
struct ImportDoor {
    std::string command;
    core::ValueShape file;
    std::string_view format;
    // Values the file's own checks accept where a plain sample would not (its fixed choices),
    // by their place in the file.
    std::vector<std::pair<std::string, json>> accepted{};
};

std::vector<ImportDoor> import_doors() {
    return {
        {"catalog_import_menu",
         core::shape_of<menu_import::MenuImportFile>("", nullptr),
         menu_import::kFormat,
         {{"/categories/0/products/0/imageUrl", "https://img.example/p.png"}}},
        {"recipes_import",
         core::shape_of<recipe_import::RecipesImportFile>("", nullptr),
         recipe_import::kFormat,
         {{"/rawMaterials/0/unit", "G"}, {"/rawMaterials/0/category", nullptr}}},
        {"purchases_import",
         core::shape_of<purchase_import::PurchasesImportFile>("", nullptr),
         purchase_import::kFormat,
         {{"/rawMaterials/0/unit", "G"}, {"/rawMaterials/0/category", nullptr}}},
    };
}

class EveryValueBound : public test_support::CommandCalls {
protected:
    EveryValueBound() : owner_id(h.add_user("owner", "OWNER")) {}

    // The values the command takes, as its handler reads them.
    std::vector<core::ValueShape> reads(const app::CommandRow& row) {
        std::vector<core::ValueShape> out;
        if (!row.handler.read_only) {
            ADD_FAILURE() << row.name << ": its handler cannot list what it reads";
            return out;
        }
        app::Call call(row, app::Args::listing(row.name, out),
                       app::Shared{h.state, h.display, h.runtime, &h.app_slot}, app::Reply{});
        row.handler.read_only(call);
        return out;
    }

    // The envelope a call is answered with; a call rejected without one fails the test.
    std::optional<json> envelope_of(std::string_view command, const json& args,
                                    const std::string& what) {
        const auto answer = h.call(command, args);
        if (answer.rejected) {
            ADD_FAILURE() << what << ": " << answer.body;
            return std::nullopt;
        }
        return json::parse(answer.body);
    }

    std::int64_t owner_id;
};

// A value as the failure messages show it.
std::string shown(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

TEST_F(EveryValueBound, EveryValueACommandTakesHasABoundOrANamedExemption) {
    std::vector<std::string> unbounded;
    for (const auto& row : h.router.rows()) {
        const auto shapes = reads(row);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        for (const auto& leaf : found) {
            if (!leaf.shape->bound && leaf.shape->kind != Kind::flag) {
                unbounded.push_back(std::string(row.name) + " " + leaf.name() + " (" +
                                    std::string(leaf.record.empty() ? "argument" : leaf.record) +
                                    ")");
            }
        }
    }
    for (const auto& door : import_doors()) {
        std::vector<Leaf> found;
        leaves(door.file, {}, found);
        for (const auto& leaf : found) {
            if (!leaf.shape->bound) {
                unbounded.push_back(door.command + " file " + leaf.name() + " (" +
                                    std::string(leaf.record) + ")");
            }
        }
    }
    std::string list;
    for (const auto& u : unbounded) list += "\n  " + u;
    EXPECT_TRUE(unbounded.empty()) << unbounded.size() << " values without a bound:" << list;
}

TEST_F(EveryValueBound, EveryBoundOfTheTableIsNamedBySomeValue) {
    std::vector<const bounds::Bound*> named;
    for (const auto& row : h.router.rows()) {
        const auto shapes = reads(row);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        for (const auto& leaf : found) named.push_back(leaf.shape->bound);
    }
    for (const auto& door : import_doors()) {
        std::vector<Leaf> found;
        leaves(door.file, {}, found);
        for (const auto& leaf : found) named.push_back(leaf.shape->bound);
    }
    for (const bounds::Bound* b : bounds::kAll) {
        EXPECT_NE(std::find(named.begin(), named.end(), b), named.end())
            << "no value names the bound " << b->what;
    }
}

TEST_F(EveryValueBound, EveryBoundRefusesOnePastItsEdgeAndLetsTheEdgeThrough) {
    for (const auto& row : h.router.rows()) {
        const auto shapes = reads(row);
        json base = json::object();
        for (const auto& s : shapes) base[s.key] = sample(s);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        for (const auto& leaf : found) {
            if (!leaf.shape->bound || exempt(leaf.shape->bound)) continue;
            for (const auto& probe : probes(*leaf.shape)) {
                json args = base;
                args["sessionToken"] = h.open_session(owner_id);
                at(args, leaf.path) = probe.value;
                const std::string what =
                    std::string(row.name) + " " + leaf.name() + " = " + shown(probe.value);
                const std::string before = test_support::every_row(*h.conn);
                const auto answer = envelope_of(row.name, args, what);
                if (!answer) continue;
                const json& envelope = *answer;
                if (probe.refused) {
                    const auto expected = row.failure(row, *probe.refused);
                    EXPECT_EQ(envelope["success"], false) << what;
                    EXPECT_EQ(envelope["error"]["message"], expected.message) << what;
                    EXPECT_EQ(envelope["error"]["code"], expected.code) << what;
                    EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
                } else {
                    const auto bound_text = row.failure(row, bounds::refusal(*leaf.shape->bound));
                    EXPECT_NE(envelope.value("error", json::object()).value("message", ""),
                              bound_text.message)
                        << what << " is at its edge";
                }
            }
        }
    }
}

// A command whose service refuses a cashier for their role, known by calling it as a cashier
// with every value inside its bound, refuses that cashier (and a manager, where only the owner
// may) with the same words when a value leaves its bound; a signed-out caller meets the session
// first. Every other row names no least role.
TEST_F(EveryValueBound, TheSessionAndTheRoleAnswerBeforeABound) {
    const auto cashier_id = h.add_user("cashier", "CASHIER");
    const auto manager_id = h.add_user("manager", "MANAGER");
    const auto refused_with = [](const json& envelope, const envelope::CommandError& e) {
        return envelope.value("success", true) == false && envelope["error"]["code"] == e.code &&
               envelope["error"]["message"] == e.message;
    };
    std::vector<std::string> role_first;
    for (const auto& row : h.router.rows()) {
        if (row.check != app::CallerCheck::body) continue;
        const auto shapes = reads(row);
        json base = json::object();
        for (const auto& s : shapes) base[s.key] = sample(s);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        std::optional<std::pair<const Leaf*, json>> past;
        for (const auto& leaf : found) {
            if (past || !leaf.shape->bound || exempt(leaf.shape->bound)) continue;
            for (const auto& probe : probes(*leaf.shape)) {
                if (probe.refused && !past) past.emplace(&leaf, probe.value);
            }
        }
        if (!past) continue;
        const auto owner_only =
            row.failure(row, core::AppError::AccessDenied(auth::kOwnerRequired));
        const auto managers =
            row.failure(row, core::AppError::AccessDenied(auth::kManagerRequired));

        // Whether the service refuses a caller of this role for it, every value within its bound.
        const auto refuses = [&](std::int64_t user_id) {
            json within = base;
            within["sessionToken"] = h.open_session(user_id);
            const auto envelope = envelope_of(row.name, within, std::string(row.name));
            return envelope &&
                   (refused_with(*envelope, owner_only) || refused_with(*envelope, managers));
        };
        auth::Role least = auth::Role::Cashier;
        if (refuses(cashier_id))
            least = refuses(manager_id) ? auth::Role::Owner : auth::Role::Manager;
        EXPECT_EQ(row.least_role.text(), least.text()) << row.name;

        struct Caller {
            std::string token;
            std::optional<envelope::CommandError> refusal;  // none: the session's "AUTH_ERROR"
        };
        std::vector<Caller> callers{{"signed-out", std::nullopt}};
        if (least != auth::Role::Cashier) {
            role_first.emplace_back(row.name);
            const auto& refusal = least == auth::Role::Owner ? owner_only : managers;
            callers.push_back({h.open_session(cashier_id), refusal});
            if (least == auth::Role::Owner)
                callers.push_back({h.open_session(manager_id), refusal});
        }
        for (const auto& caller : callers) {
            json args = base;
            args["sessionToken"] = caller.token;
            at(args, past->first->path) = past->second;
            const std::string what = std::string(row.name) + " " + past->first->name() + " = " +
                                     shown(past->second) +
                                     (caller.refusal ? " by a lesser role" : " signed out");
            const std::string before = test_support::every_row(*h.conn);
            const auto envelope = envelope_of(row.name, args, what);
            if (!envelope) continue;
            if (caller.refusal) {
                EXPECT_TRUE(refused_with(*envelope, *caller.refusal)) << what << ": " << *envelope;
            } else {
                EXPECT_EQ((*envelope)["error"]["code"], "AUTH_ERROR") << what << ": " << *envelope;
            }
            EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
        }
    }
    // The table holds owner-only commands at all (a role check the door cannot see would leave
    // it empty).
    std::string list;
    for (const auto& name : role_first) list += " " + name;
    EXPECT_FALSE(role_first.empty());
    RecordProperty("role_first", list);
}

TEST_F(EveryValueBound, EveryBoundOfAnImportFileRefusesItsRowAndImportsNothing) {
    for (const auto& door : import_doors()) {
        json base = sample(door.file);
        base["format"] = door.format;
        for (const auto& [place, value] : door.accepted) base[json::json_pointer(place)] = value;
        std::vector<Leaf> found;
        leaves(door.file, {}, found);
        for (const auto& leaf : found) {
            if (!leaf.shape->bound || exempt(leaf.shape->bound)) continue;
            for (const auto& probe : probes(*leaf.shape)) {
                json file = base;
                at(file, leaf.path) = probe.value;
                const std::string what =
                    door.command + " file " + leaf.name() + " = " + shown(probe.value);
                const json args{{"sessionToken", h.open_session(owner_id)},
                                {"json", file.dump(-1, ' ', false, json::error_handler_t::strict)},
                                {"replaceExisting", false},
                                {"dryRun", false}};
                const std::string before = test_support::every_row(*h.conn);
                const auto answer = envelope_of(door.command, args, what);
                if (!answer) continue;
                const json& envelope = *answer;
                const std::string message =
                    envelope.value("error", json::object()).value("message", "");
                const std::string text(leaf.shape->bound->text);
                if (probe.refused) {
                    // A value of a row is named by the row's place in the file. A number or date
                    // the file format checks itself meets that check's own sentence first.
                    const bool in_row = leaf.path.size() > 1;
                    const auto shape = leaf.shape->bound->shape;
                    const bool own_check = shape != Shape::name && shape != Shape::note;
                    EXPECT_EQ(envelope["success"], false) << what;
                    if (own_check) {
                        EXPECT_FALSE(message.empty()) << what;
                    } else if (in_row) {
                        EXPECT_TRUE(message.ends_with(": " + text) &&
                                    message.find(" 1 ") != std::string::npos)
                            << what << ": " << message;
                    } else {
                        EXPECT_EQ(message, text) << what;
                    }
                    EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
                } else {
                    EXPECT_FALSE(message.ends_with(text)) << what << " is at its edge";
                }
            }
        }
    }
}

}  // namespace every_value_bound
