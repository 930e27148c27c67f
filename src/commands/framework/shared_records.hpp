#pragma once
// Result records that commands of more than one feature answer with.

#include <string>

#include <nlohmann/json.hpp>

namespace envelope {

// The answer of a removal that may keep the row: "DELETED", or "DEACTIVATED" when earlier
// records still refer to it. `message` is the sentence the page shows.
struct RemoveOutcomeDto {
    std::string outcome;
    std::string message;
};

// A click-to-chat link: `phone` in the international digits form the link uses, `text` the
// filled message, `url` the finished link.
struct WhatsAppLinkDto {
    std::string phone;
    std::string text;
    std::string url;
};

inline void to_json(nlohmann::ordered_json& j, const RemoveOutcomeDto& v) {
    j = nlohmann::ordered_json::object();
    j["outcome"] = v.outcome;
    j["message"] = v.message;
}

inline void to_json(nlohmann::ordered_json& j, const WhatsAppLinkDto& v) {
    j = nlohmann::ordered_json::object();
    j["phone"] = v.phone;
    j["text"] = v.text;
    j["url"] = v.url;
}

}  // namespace envelope
