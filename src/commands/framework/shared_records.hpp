#pragma once
// Result records that commands of more than one feature answer with.

#include <string>
#include <tuple>

#include "application/catalog_cleanup/cleanup.hpp"
#include "core/fields.hpp"

namespace envelope {

using core::field;
using core::to_json;

// The answer of a removal that may keep the row (the catalog clean-up's record).
using RemoveOutcomeDto = catalog_cleanup::RemoveOutcomeDto;

// A click-to-chat link: `phone` in the international digits form the link uses, `text` the
// filled message, `url` the finished link.
struct WhatsAppLinkDto {
    std::string phone;
    std::string text;
    std::string url;

    static constexpr auto fields =
        std::tuple{field("phone", &WhatsAppLinkDto::phone), field("text", &WhatsAppLinkDto::text),
                   field("url", &WhatsAppLinkDto::url)};
};

}  // namespace envelope
