#pragma once
// The bounds of the values that enter through a command, declared once: the records' field
// lists and the handlers name one of these, and the argument reader refuses a value outside
// it before any lock is taken. Every refusal text the bounds give is declared in
// core/bounds_texts.inc.
//
// The upper bounds are set so that no stored value can make a later product or sum leave 64
// bits: a price times a stock stays below 2^57, a quantity times a unit cost (formed in 128
// bits) gives cents below 2^50, and ten million amounts (a store's lifetime of rows) add up to
// less than 2^57. Where a value "has no limit", its bound is the sound form of that: far above
// anything a café counts, and still safe to multiply and add up.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "core/bounds_texts.hpp"

namespace bounds {

using Texts = core::texts::bounds;

enum class Shape : std::uint8_t {
    number,      // a whole number from min to max
    name,        // a one-line text: at most max characters, no control character
    note,        // free text: at most max characters, no NUL nor other control character but
                 // tab and line breaks
    date,        // "%Y-%m-%d" naming a real day
    moment,      // a date, or a date and a time of day with an optional fraction and offset
    instant,     // a date and a time of day with its offset (RFC 3339)
    clock_time,  // a time of day "H:MM" or "HH:MM"
    month,       // a month key "YYYY-MM" (the month may have one digit)
    ids,         // a list of ids each naming an existing record (checked by the service)
    // Left unbounded on purpose, for one of three reasons, named beside the field (the
    // exemptions below): no value of it is stored unless it names or equals something
    // already known.
    looked_up_id,  // an id: one that names no record is refused by the service
    fixed_choice,  // one of a fixed list of words, the service refusing any other
    whole_token,   // a token compared whole with a stored one, never stored itself
};

// The kind of error a refusal is: the validation kind shows the text alone.
enum class Says : std::uint8_t { validation, database, invalid_discount };

constexpr core::ErrorKind kind_of(Says says) {
    switch (says) {
        case Says::database: return core::ErrorKind::Database;
        case Says::invalid_discount: return core::ErrorKind::InvalidDiscount;
        case Says::validation: break;
    }
    return core::ErrorKind::Validation;
}

// A bound's refusal: a declared text, or none. It reads as its text where a plain one is wanted
// (a listing, a test's expected message).
class BoundText {
public:
    constexpr BoundText() = default;
    template <core::ErrorKind K, std::size_t N>
    constexpr BoundText(const core::Said<K, N>& said)  // NOLINT(google-explicit-constructor)
        : said_(said) {}

    constexpr bool empty() const noexcept { return !said_.has_value(); }
    // Only where not empty.
    constexpr const core::AnySaid& said() const noexcept { return *said_; }
    constexpr std::string_view text() const noexcept {
        return said_ ? said_->text() : std::string_view{};
    }
    constexpr operator std::string_view() const noexcept {  // NOLINT(google-explicit-constructor)
        return text();
    }
    friend constexpr bool operator==(const BoundText& a, std::string_view b) noexcept {
        return a.text() == b;
    }

private:
    std::optional<core::AnySaid> said_;
};

struct Bound {
    std::string_view what;  // what the bound is for (the listing)
    Shape shape;
    // number: the lowest and highest value; texts: the fewest characters after trimming (a
    // blank text is none) and the most as sent, since most writers store a text as it came. A
    // date, moment or time is read trimmed, and one that is blank passes (the service reads it
    // as not given); a month key is read as it stands.
    std::int64_t min;
    std::int64_t max;
    // The refusal; "{}" in it, for a number, stands for the value refused.
    BoundText text;
    // The refusal below min. Empty: the service itself refuses a value below min, with the
    // words its rules give, so the door lets it through.
    BoundText low_text = {};
    // The kind its texts are declared as.
    Says says = Says::validation;
    // A text whose only writer stores it trimmed, and whose rule counts it so: its most
    // characters are counted, and its control characters looked for, after trimming.
    bool trimmed = false;
};

// `b` for a text whose only writer stores it trimmed (Bound::trimmed).
constexpr Bound stored_trimmed(Bound b) {
    b.trimmed = true;
    return b;
}

// ---- money, in cents ----

// Catalog prices (selling and cost price, an option's price delta): the cap and its sentence are
// the catalog's own rule; a negative price is refused by the catalog.
inline constexpr Bound kPriceCents{"catalog price (cents)", Shape::number, 0, 100'000'000,
                                   Texts::kPriceTooHigh};

// Cash counted or moved, expenses, payments, top-ups, pay adjustments: 100,000,000 ج.
inline constexpr Bound kAmountCents{"money amount (cents)", Shape::number, 0, 10'000'000'000,
                                    Texts::kAmountTooHigh};

// A monthly salary or an hourly rate.
inline constexpr Bound kPayCents{"salary or hourly rate (cents)", Shape::number, 0, 10'000'000'000,
                                 Texts::kPayTooHigh};

// A change of a customer's balance, either way.
inline constexpr Bound kAmountDeltaCents{"money change (cents)",
                                         Shape::number,
                                         -10'000'000'000,
                                         10'000'000'000,
                                         Texts::kAmountDeltaOutside,
                                         Texts::kAmountDeltaOutside};

// A purchase line's or invoice's discount, in percent with a fraction: the purchases' own rule
// and sentence for both ends.
inline constexpr Bound kPurchaseDiscountPercent{
    "purchase discount (percent)",  Shape::number, 0, 100, Texts::kPurchaseDiscountOutside,
    Texts::kPurchaseDiscountOutside};

// A promotion's percent: the promotions' sentence; a percent of 0 is refused by their rules.
inline constexpr Bound kPromotionPercent{"promotion percent", Shape::number, 0, 100,
                                         Texts::kPromotionPercentOutside};

// The prepaid balance's bonus: the balance settings' own range and sentence.
inline constexpr Bound kBonusPercent{"balance bonus percent", Shape::number,       0, 50,
                                     Texts::kBonusOutside,    Texts::kBonusOutside};

// The most a cashier may discount, a fraction of a percent: the settings' own error, which names
// the value received and which the page reads.
inline constexpr Bound kCashierDiscountCap{"cashier discount cap (percent)",
                                           Shape::number,
                                           0,
                                           100,
                                           Texts::kCashierDiscountCapOutside,
                                           Texts::kCashierDiscountCapOutside,
                                           Says::invalid_discount};

// ---- quantities ----

// A product's stock in units, a stocktake count: "several million" stays far inside.
inline constexpr Bound kStockUnits{"product stock (units)", Shape::number, 0, 1'000'000'000,
                                   Texts::kStockTooHigh};

// A manual change of a product's stock (zero is refused by the adjustment itself).
inline constexpr Bound kStockDeltaUnits{"product stock change (units)",
                                        Shape::number,
                                        -1'000'000'000,
                                        1'000'000'000,
                                        Texts::kStockDeltaOutside,
                                        Texts::kStockDeltaOutside};

// Raw-material quantities in thousandths of the base unit: below ten million units, the bound
// the recipe import already holds a minimum stock to.
inline constexpr Bound kMilli{"raw-material quantity (milli-units)", Shape::number, 0,
                              9'999'999'999, Texts::kQuantityTooHigh};

// A manual change of a raw material's stock.
inline constexpr Bound kMilliDelta{"raw-material stock change (milli-units)",
                                   Shape::number,
                                   -9'999'999'999,
                                   9'999'999'999,
                                   Texts::kMilliDeltaOutside,
                                   Texts::kMilliDeltaOutside};

// A unit cost in thousandths of a cent per base unit: at most the price cap per unit.
inline constexpr Bound kUnitCostMilliCents{"unit cost (milli-cents per base unit)", Shape::number,
                                           0, 100'000'000'000, Texts::kUnitCostTooHigh};

// A count of pieces (a promotion's item quantity): far above any order a counter takes.
inline constexpr Bound kCount{"count of pieces", Shape::number, 0, 1'000'000, Texts::kCountTooHigh};

// The units of one line of a sale, an order or a held cart: a café line holds a few cups or a
// tray, never thousands; 10,000 leaves room for a catering order and keeps a line's total
// (at most the price cap times it) below 2^40 cents. Zero is refused by the pricing itself.
inline constexpr Bound kLineQuantity{"line quantity (units)", Shape::number, 0, 10'000,
                                     Texts::kLineQuantityTooHigh};

// A change of a count either way (a customer's stamps).
inline constexpr Bound kCountDelta{
    "count change",           Shape::number, -1'000'000, 1'000'000, Texts::kCountDeltaOutside,
    Texts::kCountDeltaOutside};

// The import files' quantities and prices, in whole units and pounds as the files write them:
// the same edges as the values they become (milli-units, milli-cents, cents) above.
inline constexpr Bound kImportUnits{"imported quantity (units)", Shape::number, 0, 10'000'000,
                                    Texts::kQuantityTooHigh};
inline constexpr Bound kImportUnitPrice{"imported unit price (pounds)", Shape::number, 0, 1'000'000,
                                        Texts::kUnitCostTooHigh};
inline constexpr Bound kImportAmount{"imported amount (pounds)", Shape::number, 0, 100'000'000,
                                     Texts::kAmountTooHigh};

// ---- texts ----

inline constexpr Bound kName{"name", Shape::name, 0, 100, Texts::kNameOutside};

// A user's full name, stored trimmed: the name's length and words.
inline constexpr Bound kFullName =
    stored_trimmed({"full name", Shape::name, 0, 100, Texts::kNameOutside});

// A customer's name on an edit: it may not be blanked.
inline constexpr Bound kCustomerName{
    "customer name (edit)", Shape::name, 1, 100, Texts::kNameOutside, Texts::kCustomerNameRequired};

// A customer's phone, on an order or from the platform.
inline constexpr Bound kPhone{"phone number", Shape::name, 0, 30, Texts::kPhoneOutside};

// The key a client sends so that a retried request is recorded once: a UUID or the platform's
// order id with its prefix, far below this.
inline constexpr Bound kRequestKey{"request key", Shape::name, 0, 200, Texts::kRequestKeyOutside};

// An e-mail address (the owner's for the platform's owner area, sent trimmed; a linked drive's
// account): an address holds at most 254 characters.
inline constexpr Bound kEmail{"e-mail address", Shape::name, 0, 254, Texts::kEmailOutside};

// The name of a monitor a display screen opens on, counted as sent: the displays' own rule.
inline constexpr Bound kMonitorName{"monitor name", Shape::name, 0, 200,
                                    Texts::kMonitorNameTooLong};

// An id, a version or a time the online platform gives, which the desk keeps as given (its
// device and store ids, the catalog's version, a skipped item's kind): far above any it uses.
inline constexpr Bound kPeerId{"platform id or version", Shape::name, 0, 200,
                               Texts::kPeerIdOutside};

// How long a token the platform gives lasts, in seconds: ten years stays far inside.
inline constexpr Bound kTokenLifetime{"token lifetime (seconds)", Shape::number, 0, 315'360'000,
                                      Texts::kTokenLifetimeTooLong};

// A sign-in name: its characters are the accounts' own rule.
inline constexpr Bound kUsername{"username", Shape::name, 0, 50, Texts::kUsernameTooLong};

// Where a printer is reached: a queue's name or a network address.
inline constexpr Bound kPrinterEndpoint{"printer endpoint", Shape::name, 0, 200,
                                        Texts::kPrinterEndpointOutside};

// A whole file sent as text (an import, the held carts): line breaks and tabs, no other control
// character; the readers behind keep their own size rules.
inline constexpr Bound kFileText{"file text", Shape::note, 0, 4'000'000, Texts::kFileTooLarge};

// A picture sent as a data link (the receipt's logo); its decoder keeps its own size rule.
inline constexpr Bound kPictureData{"picture data", Shape::name, 0, 4'000'000,
                                    Texts::kPictureTooLarge};

// The store's name: the settings' own rule and text.
inline constexpr Bound kStoreName =
    stored_trimmed({"store name", Shape::name, 1, 100, Texts::kStoreNameOutside,
                    Texts::kStoreNameOutside, Says::database});

inline constexpr Bound kNote{"note or reason", Shape::note, 0, 300, Texts::kNoteOutside};

// A link the online menu or the receipt shows: the receipt QR link's length holds for every
// link, since a picture's address on a hosting service often passes a name's 100.
inline constexpr Bound kLink{"link", Shape::name, 0, 300, Texts::kLinkOutside};

// The store settings' texts that carry their own rule and sentence (the service keeps every
// other check of them: the characters of a number, the count of presets).
inline constexpr Bound kSettingsPhone =
    stored_trimmed({"WhatsApp or wallet number", Shape::name, 0, 30, Texts::kSettingsPhoneOutside});
inline constexpr Bound kWalletOwnerName =
    stored_trimmed({"wallet owner name", Shape::name, 0, 40, Texts::kWalletOwnerNameTooLong});
inline constexpr Bound kNotePreset =
    stored_trimmed({"item note preset", Shape::name, 0, 30, Texts::kNotePresetTooLong});
inline constexpr Bound kQrLink =
    stored_trimmed({"receipt QR link", Shape::name, 0, 300, Texts::kQrLinkTooLong});
inline constexpr Bound kQrLabel =
    stored_trimmed({"receipt QR label", Shape::name, 0, 40, Texts::kQrLabelTooLong});
// Counted as sent, as the service counts it.
inline constexpr Bound kWaTemplate{"WhatsApp template", Shape::note, 0, 600,
                                   Texts::kWaTemplateTooLong};

// An owner withdrawal's taker and notes, stored trimmed: one sentence serves both.
inline constexpr Bound kWithdrawalTaker =
    stored_trimmed({"owner withdrawal taker", Shape::name, 0, 100, Texts::kWithdrawalTextTooLong});
inline constexpr Bound kWithdrawalNote =
    stored_trimmed({"owner withdrawal notes", Shape::note, 0, 300, Texts::kWithdrawalTextTooLong});

// A supplier paid from the drawer: the name typed for it (stored with its white space
// collapsed, so never longer than trimmed) and the payment's notes, stored trimmed.
inline constexpr Bound kDrawerSupplierName = stored_trimmed(
    {"drawer supplier name", Shape::name, 0, 100, Texts::kDrawerSupplierNameTooLong});
inline constexpr Bound kDrawerSupplierNote = stored_trimmed(
    {"drawer supplier payment notes", Shape::note, 0, 300, Texts::kDrawerSupplierNoteTooLong});

// An order number typed at the returns screen, as a receipt prints it.
inline constexpr Bound kOrderNumber{"order number", Shape::name, 0, 30, Texts::kOrderNumberTooLong};

// ---- dates and times ----

inline constexpr Bound kDate{"date", Shape::date, 0, 0, Texts::kBadDate};

// The days of a report's period: the reports' own sentence (a period takes days, no times).
inline constexpr Bound kReportDay{"report day", Shape::date, 0, 0, Texts::kBadReportDay};

// An employee's hire date: the staff records' own sentence.
inline constexpr Bound kHireDate{"hire date", Shape::date, 0, 0, Texts::kBadHireDate};

// An attendance time entered by hand: a moment with its offset, the staff records' sentence.
inline constexpr Bound kAttendanceTime{"attendance time", Shape::instant, 0, 0,
                                       Texts::kBadAttendanceTime};

// A list filter compared with stored times.
inline constexpr Bound kMoment{"date or time filter", Shape::moment, 0, 0, Texts::kBadMoment};

// A promotion's first and last day: the promotions' own sentence.
inline constexpr Bound kPromotionDay{"promotion day", Shape::date, 0, 0, Texts::kBadPromotionDay};

// A promotion's daily window: the promotions' own sentence.
inline constexpr Bound kClockTime{"time of day", Shape::clock_time, 0, 0, Texts::kBadClockTime};

inline constexpr Bound kMonth{"month", Shape::month, 0, 0, Texts::kBadMonth};

// ---- lists of ids ----

inline constexpr Bound kLoyaltyCategoryIds{"loyalty categories", Shape::ids, 0, 0,
                                           Texts::kLoyaltyCategoryMissing};
inline constexpr Bound kStocktakeProductIds{"stocktake products", Shape::ids, 0, 0,
                                            Texts::kStocktakeProductMissing};

// ---- values left unbounded, each with its reason ----

inline constexpr Bound kLookedUpId{"an id looked up", Shape::looked_up_id, 0, 0, {}};
inline constexpr Bound kFixedChoice{"a choice from a fixed list", Shape::fixed_choice, 0, 0, {}};
inline constexpr Bound kWholeToken{"a token compared whole", Shape::whole_token, 0, 0, {}};

// Whether a field names one of the exemptions rather than a bound.
constexpr bool exempt(const Bound& b) {
    return b.shape == Shape::looked_up_id || b.shape == Shape::fixed_choice ||
           b.shape == Shape::whole_token;
}

// Every bound, for whoever lists them.
inline constexpr std::array kAll{&kPriceCents,
                                 &kAmountCents,
                                 &kAmountDeltaCents,
                                 &kPurchaseDiscountPercent,
                                 &kPromotionPercent,
                                 &kBonusPercent,
                                 &kCashierDiscountCap,
                                 &kPayCents,
                                 &kStockUnits,
                                 &kStockDeltaUnits,
                                 &kMilli,
                                 &kMilliDelta,
                                 &kUnitCostMilliCents,
                                 &kCount,
                                 &kLineQuantity,
                                 &kCountDelta,
                                 &kImportUnits,
                                 &kImportUnitPrice,
                                 &kImportAmount,
                                 &kName,
                                 &kFullName,
                                 &kCustomerName,
                                 &kPhone,
                                 &kRequestKey,
                                 &kEmail,
                                 &kPeerId,
                                 &kTokenLifetime,
                                 &kMonitorName,
                                 &kUsername,
                                 &kPrinterEndpoint,
                                 &kFileText,
                                 &kPictureData,
                                 &kStoreName,
                                 &kNote,
                                 &kLink,
                                 &kSettingsPhone,
                                 &kWalletOwnerName,
                                 &kNotePreset,
                                 &kQrLink,
                                 &kQrLabel,
                                 &kWaTemplate,
                                 &kWithdrawalTaker,
                                 &kWithdrawalNote,
                                 &kDrawerSupplierName,
                                 &kDrawerSupplierNote,
                                 &kOrderNumber,
                                 &kDate,
                                 &kReportDay,
                                 &kHireDate,
                                 &kAttendanceTime,
                                 &kPromotionDay,
                                 &kMoment,
                                 &kClockTime,
                                 &kMonth,
                                 &kLoyaltyCategoryIds,
                                 &kStocktakeProductIds};

// Each bound's texts are declared as the kind it says they are, a bound that refuses has its
// text, and only a number's text has a place (the value refused).
consteval bool texts_agree() {
    const auto agrees = [](const Bound& b, const BoundText& t) {
        if (t.empty()) return true;
        const std::size_t most = b.shape == Shape::number ? 1 : 0;
        return t.said().kind() == kind_of(b.says) && t.said().places() <= most;
    };
    for (const Bound* b : kAll) {
        if (b->text.empty() || !agrees(*b, b->text) || !agrees(*b, b->low_text)) return false;
    }
    return true;
}
static_assert(texts_agree(), "a bound's text is declared as another kind than it says");

// The refusal of a value outside the bound, or nothing. A number is checked by number shapes
// only, a text by the text and date shapes.
std::optional<core::AppError> fault(const Bound& b, std::int64_t value);
std::optional<core::AppError> fault(const Bound& b, std::string_view value);
// A fraction against a number bound: above max, below min where the bound has its own text for
// that, or not a number at all.
std::optional<core::AppError> fault(const Bound& b, double value);

// The same, thrown.
void check(const Bound& b, std::int64_t value);
void check(const Bound& b, std::string_view value);

// The refusal of a stored value changed from `before` to `after`, or nothing: a value outside
// the bound is let through only when the change brings it nearer, so that a value stored
// beyond today's bound (an older file, a restore) can still be corrected.
std::optional<core::AppError> change_fault(const Bound& b, std::int64_t before, std::int64_t after);
void check_change(const Bound& b, std::int64_t before, std::int64_t after);

// The bound's refusal as an error (for the id lists, which the services check).
core::AppError refusal(const Bound& b);

}  // namespace bounds
