// The WhatsApp messages: templates filled from an order or a customer, the international
// number and the encoded link.

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "application/customers/whatsapp_links.hpp"
#include "customers_fixture.hpp"

namespace {

using namespace customers_test;

constexpr const char* kUnknownKind = "نوع الرسالة مش معروف.";
constexpr const char* kBadPhone = "رقم التليفون مش مظبوط.";

// The store name is set in the constructor, so each test can expect "Corner" where a template
// names the store.
class WhatsappLinks : public CustomersDb {
protected:
    WhatsappLinks() { set_setting("store_name", "Corner"); }

    // The edge case of the receipt: Latte ×2 for 600, Cake ×1 for 350, total 950.
    std::int64_t counter_order(std::optional<std::int64_t> customer,
                               std::optional<std::int64_t> shift_seq,
                               std::optional<std::string> name = "Ahmed",
                               std::optional<std::string> phone = "01012345678") {
        const auto id = add_order(customer, "COMPLETED", 950);
        // The name, phone and shift number are written on the order itself, apart from the linked
        // customer. A test can so set one against the other and see which is used.
        db::run(*conn,
                "UPDATE orders SET customer_name = ?2, customer_phone = ?3, shift_seq = ?4 "
                "WHERE id = ?1",
                id, name, phone, shift_seq);
        const auto latte = add_product(1);
        db::run(*conn, "UPDATE products SET name = 'Latte' WHERE id = ?1", latte);
        const auto cake = add_product(1);
        db::run(*conn, "UPDATE products SET name = 'Cake' WHERE id = ?1", cake);
        add_item(id, latte, 2);
        // Line totals are set by hand, so the receipt's figures do not hang on product prices: 600
        // + 350 gives the order's 950. The row id is that of the item just added, so nothing may
        // be inserted in between.
        db::run(*conn, "UPDATE order_items SET line_total_cents = 600 WHERE id = ?1",
                conn->last_insert_rowid());
        add_item(id, cake, 1);
        db::run(*conn, "UPDATE order_items SET line_total_cents = 350 WHERE id = ?1",
                conn->last_insert_rowid());
        return id;
    }

    // All templates live in one JSON setting, so each call replaces the whole set, and kinds left
    // out of it use their default text.
    void templates(const std::string& json) { set_setting("wa_templates", json); }
};

// Money is shown without decimals when it is whole: 600 cents give 6, while 350 give 3.50 and 950
// give 9.50.
TEST_F(WhatsappLinks, TheReceiptFillsTheDefaultTemplateLineByLine) {
    const auto order = counter_order(std::nullopt, 7);
    const auto link = whatsapp::order_message(*conn, order, "RECEIPT");
    EXPECT_EQ(link.text,
              "أهلاً Ahmed 👋\nشكراً لزيارتك Corner\nطلب رقم 7\n• 2 × Latte = 6\n"
              "• 1 × Cake = 3.50\nالإجمالي: 9.50 ج.م");
    EXPECT_EQ(link.phone, "201012345678");
    // The encoded part starts with the UTF-8 bytes of the greeting's first letters, two bytes for
    // each letter.
    EXPECT_TRUE(link.url.starts_with("https://wa.me/201012345678?text=%D8%A3%D9%87%D9%84"))
        << link.url;

    // Without a number in the shift, the order number stands in.
    db::run(*conn, "UPDATE orders SET shift_seq = NULL WHERE id = ?1", order);
    EXPECT_NE(whatsapp::order_message(*conn, order, "RECEIPT").text.find("طلب رقم ORD-0001"),
              std::string::npos);
}

// An order's own name and phone come first, and the linked customer fills in for those that are
// blank. An empty string and one of spaces both count as blank.
TEST_F(WhatsappLinks, TheDeliveryNoticeAndTheOrdersPhoneAndNameFallBacks) {
    const auto sara = add_customer("01099998888", "Sara");
    const auto order = counter_order(sara, 12, "", "   ");
    const auto link = whatsapp::order_message(*conn, order, "DELIVERY");
    EXPECT_EQ(
        link.text,
        "أهلاً Sara 🛵\nطلبك رقم 12 من Corner خرج للتوصيل.\nالإجمالي: 9.50 ج.م");
    EXPECT_EQ(link.phone, "201099998888");  // the order's blank phone gives way

    // The same customer is linked, but the order now has a usable phone, which wins over hers and
    // is normalised on the way.
    const auto own = counter_order(sara, 13, "Ahmed", "+20 101 234 5678");
    EXPECT_EQ(whatsapp::order_message(*conn, own, "DELIVERY").phone, "201012345678");

    // With neither a name nor a customer the placeholder becomes empty text, which leaves two
    // spaces in the greeting.
    const auto anonymous = counter_order(std::nullopt, 14, std::nullopt, "01012345678");
    EXPECT_TRUE(whatsapp::order_message(*conn, anonymous, "RECEIPT").text.starts_with("أهلاً  👋"));

    // The phone is checked before the kind: BALANCE on this order gives the phone refusal, but on
    // an order with a phone it gives the unknown-kind one. Kinds are also case-sensitive, so
    // "receipt" is refused.
    const auto no_phone = counter_order(std::nullopt, 15, "Ahmed", " ");
    const struct {
        std::int64_t order;
        const char* kind;
        std::string error;
    } refusals[] = {
        {no_phone, "RECEIPT", "الطلب ده مفيهوش رقم موبايل. اختار العميل أو اكتب رقمه."},
        {no_phone, "BALANCE", "الطلب ده مفيهوش رقم موبايل. اختار العميل أو اكتب رقمه."},
        {own, "BALANCE", kUnknownKind},
        {own, "receipt", kUnknownKind},
        {own + 1000, "RECEIPT", fmt::format("Order with ID {} was not found", own + 1000)},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(error_text([&] { whatsapp::order_message(*conn, r.order, r.kind); }), r.error)
            << r.kind;
    }
}

TEST_F(WhatsappLinks, CustomerMessagesCarryStampsBalanceAndTheTrimmedName) {
    const auto mona = add_customer("01011112222", "  Mona  ");
    add_stamps(mona, 4);
    set_card(true, 9);
    const struct {
        std::int64_t balance;
        const char* money;
    } balances[] = {{750, "7.50"}, {-300, "-3"}, {0, "0"}};
    for (const auto& b : balances) {
        // Empties the ledger on each pass, or the balances would add up from case to case. For
        // zero no row is added, so a customer without entries is covered as well.
        db::run(*conn, "DELETE FROM customer_balance_ledger");
        if (b.balance != 0) add_balance(mona, b.balance);
        EXPECT_EQ(whatsapp::customer_message(*conn, mona, "BALANCE").text,
                  fmt::format("أهلاً Mona 💳\nرصيدك في Corner دلوقتي {} ج.م", b.money));
    }
    EXPECT_EQ(whatsapp::customer_message(*conn, mona, "REWARD").text,
              "أهلاً Mona 🎁\nجمعت 4 طابع في Corner، وليك صنف مجانًا في زيارتك الجاية!");
    EXPECT_EQ(whatsapp::customer_message(*conn, mona, "WINBACK").text,
              "أهلاً Mona 👋\nوحشتنا في Corner! مستنيينك قريب ☕");

    // The \n pairs are JSON escapes inside a raw string. They become real line breaks when the
    // setting is read, and the message is then trimmed of them.
    templates(R"({"balance":"{الطوابع}/{المطلوب} {الرصيد}\n\n"})");
    set_card(false);
    // With the card off the required count is 0, though the customer's 4 stamps still show. The
    // last 0 is the balance the loop above ended with.
    EXPECT_EQ(whatsapp::customer_message(*conn, mona, "BALANCE").text, "4/0 0");

    EXPECT_EQ(error_text([&] { whatsapp::customer_message(*conn, mona, "RECEIPT"); }),
              kUnknownKind);
    EXPECT_EQ(error_text([&] { whatsapp::customer_message(*conn, mona + 9, "BALANCE"); }),
              kNoCustomer);
}

// Filling is a single pass: text that came from a value is not searched again, so a customer named
// like the balance placeholder does not turn into a balance.
TEST_F(WhatsappLinks, AValueIsCopiedAsItIsEvenWhenItHoldsAPlaceholder) {
    const auto sneaky = add_customer("01011112222", "{الرصيد}");
    add_balance(sneaky, 999900);
    templates(R"({"winback":"{الاسم} {الرصيد} {رقم_الطلب} {غير}"})");
    // Only the second placeholder becomes 9999. The order number has no value in a customer
    // message and the last name is unknown, so both stay as written.
    EXPECT_EQ(whatsapp::customer_message(*conn, sneaky, "WINBACK").text,
              "{الرصيد} 9999 {رقم_الطلب} {غير}");

    // {a} gives the text {b}, which is left alone, while the {b} of the template gives x. The
    // unclosed {c stays, and the blanks at both ends are trimmed.
    EXPECT_EQ(whatsapp::fill_template("  {a}{b}{a} {c ", {{"a", "{b}"}, {"b", "x"}}), "{b}x{b} {c");
}

// An eleven-digit number starting with 01 trades its first zero for 20. The eight-digit and
// ten-digit numbers keep their digits as they are, and the length limits refuse the last two.
TEST_F(WhatsappLinks, PhonesTakeTheirInternationalForm) {
    const struct {
        const char* phone;
        std::string expected;
    } cases[] = {
        {"01012345678", "201012345678"},
        {"+20 10 1234 5678", "201012345678"},
        {"00201012345678", "201012345678"},
        {"٠١٠١٢٣٤٥٦٧٨", "201012345678"},
        {"12345678", "12345678"},
        {"0123456789", "0123456789"},
        {"1234567", kBadPhone},
        {"1234567890123456", kBadPhone},
    };
    for (const auto& c : cases) {
        std::string got;
        const auto text = error_text([&] { got = whatsapp::international_phone(c.phone); });
        EXPECT_EQ(text == "no error" ? got : text, c.expected) << c.phone;
    }
}

// Letters, digits and - . _ ~ pass unchanged; other bytes become % and two hex digits. A space is
// %20, not a plus sign, and the two-byte Arabic letter gives two groups. The link's text field
// keeps the readable form.
TEST_F(WhatsappLinks, TheTextIsPercentEncodedByteByByte) {
    const auto link = whatsapp::build_link("01012345678", "Az09-._~ \n*+&أ");
    EXPECT_EQ(link.url, "https://wa.me/201012345678?text=Az09-._~%20%0A%2A%2B%26%D8%A3");
    EXPECT_EQ(link.text, "Az09-._~ \n*+&أ");
    EXPECT_EQ(error_text([] { whatsapp::build_link("123", "x"); }), kBadPhone);
}

}  // namespace
