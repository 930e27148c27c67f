/*
 * Checks the JSON readers and writers of connector_json by feeding them literal text and comparing
 * the canonical text or error message that results. Inbound orders go through order_of, which
 * reads and then writes back, so one string shows both what was understood and how it is written.
 * Variants are cut from the shared kExample, which makes its exact spelling part of many cases.
 * Response records go through outcome, which reports acceptance or the bare message and drops the
 * value. The later tests cover arrays of orders, key lookup and the notice writer.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/connector/records.hpp"
#include "support/held.hpp"

namespace {

using namespace connector_json;

// The canonical text of a read order, or "! " and the reader's whole message.
std::string order_of(std::string_view text) {
    // Accepted text begins with "{" once written back, so the "! " prefix cannot be mistaken for a
    // result.
    const auto order = read_inbound_order(text);
    return order ? serialize_inbound_order(*order) : "! " + order.error().describe();
}

// Canonical form: camelCase keys in a fixed order, no white space, and absent values written as
// null instead of being left out. Other cases search this text for exact fragments, so a change
// here must be carried into them.
const std::string kExample =
    R"({"externalOrderId":"A-1001","tenantId":"T1","storeId":"S1","deviceId":null,"orderType":"PICKUP",)"
    R"("customerName":"Mona","customerPhone":null,"deliveryAddress":null,"notes":null,"paymentMethod":"CASH",)"
    R"("expectedTotalCents":9500,"items":[{"productId":12,"quantity":2,"notes":null,"selectedModifiers":[4,9]}],)"
    R"("tableToken":null})";

// The fields left unset here, such as the device id and table token, must come out as null. The
// second check proves that reading and rewriting the canonical text changes nothing.
TEST(ConnectorJson, TheExampleOrderIsWrittenByteForByte) {
    InboundOrderPayloadDto order;
    order.external_order_id = "A-1001";
    order.tenant_id = "T1";
    order.store_id = "S1";
    order.order_type = "PICKUP";
    order.customer_name = "Mona";
    order.payment_method = "CASH";
    order.expected_total_cents = 9500;
    order.items.push_back(
        InboundOrderItemDto{12, 2, std::nullopt, std::vector<std::int64_t>{4, 9}});
    EXPECT_EQ(serialize_inbound_order(order), kExample);
    EXPECT_EQ(order_of(kExample), kExample);
}

// One row of the table: a label shown on failure, the input, and the result wanted from order_of.
struct EscapeCase {
    const char* what;
    std::string text;
    std::string expected;  // canonical text, or "! " and the message's beginning
};

TEST(ConnectorJson, InboundOrdersAcceptedAndRefused) {
    // Optional keys such as device_id and the line's notes are left out, yet the result must equal
    // kExample, so a missing optional key reads like null. Unknown keys are skipped with their
    // nested values, in the order and in its line.
    const std::string snake =
        " {\"external_order_id\":\"A-1001\", \"tenant_id\":\"T1\",\"store_id\":\"S1\",\n"
        "\"order_type\":\"PICKUP\",\"customer_name\":\"Mona\",\"payment_method\":\"CASH\","
        "\"expected_total_cents\":9500,\"customer\":{\"deep\":[1,{\"x\":null}]},"
        "\"items\":[{\"product_id\":12,\"quantity\":2,\"selected_modifiers\":[4,9],\"extra\":[]}]} ";
    // An array may stand for a record, with values in canonical key order: 13 for the order and 4
    // for its line.
    const std::string positional =
        R"(["A-1001","T1","S1",null,"PICKUP","Mona",null,null,null,"CASH",9500,[[12,2,null,[4,9]]],null])";
    // Edits a copy of kExample at the first match. The fragment must occur there, since a failed
    // find gives npos and replace then throws std::out_of_range. Fragments that occur twice need
    // care: "notes":null, matches the order's notes, not those of the line.
    const auto with = [](std::string_view replace, std::string_view by) {
        std::string text = kExample;
        text.replace(text.find(replace), replace.size(), by);
        return text;
    };
    const std::vector<EscapeCase> cases{
        {"snake_case keys, unknown keys and white space", snake, kExample},
        {"positional form", positional, kExample},
        {"escapes are written back by the rule", with("\"Mona\"", R"("a\/b\u0001\"\\\t\u00e9")"),
         with("\"Mona\"", "\"a/b\\u0001\\\"\\\\\\t\xc3\xa9\"")},
        {"an empty modifier list stays empty", with("[4,9]", "[]"), with("[4,9]", "[]")},
        {"no lines",
         with(R"([{"productId":12,"quantity":2,"notes":null,"selectedModifiers":[4,9]}])", "[]"),
         with(R"([{"productId":12,"quantity":2,"notes":null,"selectedModifiers":[4,9]}])", "[]")},
        {"quantities are read unchanged", with("\"quantity\":2", "\"quantity\":-3"),
         with("\"quantity\":2", "\"quantity\":-3")},
        {"both forms of a key", with("\"tenantId\":\"T1\"", R"("tenantId":"T1","tenant_id":"T1")"),
         "! duplicate field `tenantId`"},
        {"a repeated notes",
         with("\"notes\":null,\"paymentMethod\"", R"("notes":null,"notes":"x","paymentMethod")"),
         "! duplicate field `notes`"},
        {"null for a required text", with("\"tenantId\":\"T1\"", "\"tenantId\":null"),
         "! invalid type: null, expected a string"},
        {"null for the lines",
         with(R"([{"productId":12,"quantity":2,"notes":null,"selectedModifiers":[4,9]}])", "null"),
         "! invalid type: null, expected a sequence"},
        {"a fraction for a count", with("\"quantity\":2", "\"quantity\":2.0"),
         "! invalid type: floating point `2.0`, expected i64"},
        {"an integer beyond i64", with("9500", "9223372036854775808"),
         "! invalid value: integer `9223372036854775808`, expected i64"},
        {"a string among the options", with("[4,9]", R"([4,"9"])"),
         "! invalid type: string \"9\", expected i64"},
        {"a key missing", with("\"storeId\":\"S1\",", ""), "! missing field `storeId`"},
        {"the key case matters", with("\"tenantId\"", "\"TenantId\""),
         "! missing field `tenantId`"},
        {"twelve values", R"(["A","T","S",null,"P",null,null,null,null,"CASH",null,[]])",
         "! invalid length 12, expected struct InboundOrderPayloadDto with 13 elements"},
        {"fourteen values", R"(["A","T","S",null,"P",null,null,null,null,"CASH",null,[],null,1])",
         "! trailing characters"},
        {"a short line",
         with(R"({"productId":12,"quantity":2,"notes":null,"selectedModifiers":[4,9]})", "[12,2]"),
         "! invalid length 2, expected struct InboundOrderItemDto with 4 elements"},
        {"not a record", "\"order\"",
         "! invalid type: string \"order\", expected struct InboundOrderPayloadDto"},
        {"text after the record", kExample + " x", "! trailing characters at line 1"},
        {"deep nesting in an unknown key",
         with("\"notes\":null,",
              "\"x\":" + std::string(130, '[') + std::string(130, ']') + ",\"notes\":null,"),
         "! recursion limit exceeded"},
    };
    for (const auto& c : cases) {
        const std::string got = order_of(c.text);
        if (c.expected.starts_with("! ")) {
            // Refusals match by beginning, because the described message goes on with a position
            // that the table mostly leaves out.
            EXPECT_TRUE(got.starts_with(c.expected)) << c.what << ": " << got;
            // Whatever the error, the description must still say where it happened.
            EXPECT_NE(got.find(" at line "), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(got, c.expected) << c.what;
        }
    }
}

TEST(ConnectorJson, ThePullBodyIsOneArray) {
    EXPECT_EQ(test_support::held(read_inbound_orders(" [] ")).size(), 0u);
    // The same order twice gives two entries: the reader does not merge equal external ids.
    EXPECT_EQ(test_support::held(read_inbound_orders("[" + kExample + "," + kExample + "]")).size(),
              2u);
    // A single order outside an array is refused, and so is empty text.
    EXPECT_FALSE(read_inbound_orders(kExample));
    EXPECT_FALSE(read_inbound_orders(""));
    // The byte 0xff never occurs in valid UTF-8, so a bad byte inside one name makes the whole
    // array fail.
    const auto bad_utf8 = read_inbound_orders(
        "[" + std::string(kExample).replace(kExample.find("Mona"), 4, "Mo\xff") + "]");
    ASSERT_FALSE(bad_utf8);
    // The message field holds no position, so it can be compared whole, unlike the text from
    // describe().
    EXPECT_EQ(bad_utf8.error().message, "invalid unicode code point");
}

// Works with any reader whose result converts to bool and has error().message. Since the value is
// dropped, "ok" proves acceptance and nothing about the fields read.
template <class F>
std::string outcome(F reader, std::string_view text) {
    const auto read = reader(text);
    return read ? std::string("ok") : "! " + read.error().message;
}

TEST(ConnectorJson, ResponseRecords) {
    const auto pair = [](std::string_view t) { return read_pair_response(t); };
    const auto refresh = [](std::string_view t) { return read_refresh_response(t); };
    const auto catalog = [](std::string_view t) { return read_catalog_response(t); };
    const auto outbox = [](std::string_view t) { return read_outbox_batch_response(t); };
    const auto tables = [](std::string_view t) { return read_tables_response(t); };
    const auto heartbeat = [](std::string_view t) { return read_heartbeat_response(t); };
    EXPECT_EQ(
        outcome(
            pair,
            R"({"tenantId":"t","deviceId":"d","accessToken":"a","refreshToken":"r","expiresIn":3600})"),
        "ok");
    // A negative lifetime is accepted: the reader checks the type, not the range.
    EXPECT_EQ(
        outcome(
            pair,
            R"({"tenant_id":"t","device_id":"d","access_token":"a","refresh_token":"r","expires_in":-1})"),
        "ok");
    // Both key styles may be mixed within one record.
    EXPECT_EQ(
        outcome(
            pair,
            R"({"tenantId":"t","device_id":"d","accessToken":"a","refresh_token":"r","expiresIn":1,"x":{}})"),
        "ok");
    // The two spellings count as one field. The repeat is reported although other required keys
    // are missing too, so it is found before the check for missing fields.
    EXPECT_EQ(outcome(pair, R"({"tenantId":"t","tenant_id":"t"})"), "! duplicate field `tenantId`");
    EXPECT_EQ(
        outcome(
            pair,
            R"({"tenantid":"t","deviceId":"d","accessToken":"a","refreshToken":"r","expiresIn":1})"),
        "! missing field `tenantId`");
    // A number written with a fraction is refused even when its value is whole.
    EXPECT_EQ(
        outcome(
            pair,
            R"({"tenantId":"t","deviceId":"d","accessToken":"a","refreshToken":"r","expiresIn":3600.0})"),
        "! invalid type: floating point `3600.0`, expected i64");
    EXPECT_EQ(
        outcome(
            pair,
            R"({"tenantId":"t","deviceId":"d","accessToken":"a","refreshToken":"r","expiresIn":null})"),
        "! invalid type: null, expected i64");
    EXPECT_EQ(outcome(pair, ""), "! EOF while parsing a value");
    // Read directly instead of through outcome, because the null token must be seen to arrive as
    // an empty optional.
    const auto no_refresh =
        read_refresh_response(R"({"accessToken":"a","refreshToken":null,"expiresIn":1})");
    ASSERT_TRUE(no_refresh);
    EXPECT_FALSE(no_refresh->refresh_token);
    EXPECT_EQ(outcome(refresh, R"({"refreshToken":"r","expiresIn":1})"),
              "! missing field `accessToken`");
    EXPECT_EQ(outcome(heartbeat, R"({"status":"ok","serverTime":null})"), "ok");
    // The failed ids may be absent or null, but the synced ids must be an array.
    EXPECT_EQ(outcome(outbox, R"({"syncedEventIds":[]})"), "ok");
    EXPECT_EQ(outcome(outbox, R"({"syncedEventIds":[1],"failedEventIds":null})"), "ok");
    EXPECT_EQ(outcome(outbox, R"({"syncedEventIds":null})"),
              "! invalid type: null, expected a sequence");
    // 18446744073709551615 is the largest u64, so the product count must not pass through a signed
    // type.
    EXPECT_EQ(
        outcome(
            catalog,
            R"({"versionHash":"h","totalCategories":1,"totalProducts":18446744073709551615,"syncedAt":"s"})"),
        "ok");
    // Four values are enough although skipped is a fifth field: it may be left out at the end,
    // unlike the order's last value.
    EXPECT_EQ(outcome(catalog, R"(["h",1,2,"s"])"), "ok");
    EXPECT_EQ(
        outcome(catalog,
                R"({"versionHash":"h","totalCategories":1,"totalProducts":-1,"syncedAt":"s"})"),
        "! invalid value: integer `-1`, expected u64");
    // Absent and null differ here: skipped may be missing, but an explicit null is refused.
    EXPECT_EQ(
        outcome(
            catalog,
            R"({"versionHash":"h","totalCategories":1,"totalProducts":1,"syncedAt":"s","skipped":null})"),
        "! invalid type: null, expected a value");
    EXPECT_EQ(
        outcome(
            catalog,
            R"({"versionHash":"h","totalCategories":1,"totalProducts":1,"syncedAt":"s","skipped":[{"kind":"product","id":"7","name":"n","reason":"r"}]})"),
        "! invalid type: string \"7\", expected i64");
    EXPECT_EQ(outcome(tables, R"([3,"s"])"), "ok");
    EXPECT_EQ(outcome(tables, R"({"syncedCount":3.5,"syncedAt":"s"})"),
              "! invalid type: floating point `3.5`, expected u64");

    const auto skipped =
        read_skipped_items(R"([{"kind":"product","id":7,"name":"n","reason":"r"}])");
    ASSERT_TRUE(skipped);
    // The input has no "field" key. It is read as empty text and written out as "", in its place
    // between name and reason.
    EXPECT_EQ(serialize_skipped_items(*skipped),
              R"([{"kind":"product","id":7,"name":"n","field":"","reason":"r"}])");
    EXPECT_EQ(serialize_skipped_items({}), "[]");
    EXPECT_EQ(outcome([](std::string_view t) { return read_skipped_items(t); },
                      R"([{"kind":"k","id":1,"name":"n","field":null,"reason":"r"}])"),
              "! invalid type: null, expected a value");
}

TEST(ConnectorJson, KeyMatchersAndTheNotice) {
    // The matchers give a zero-based position in canonical order, so the thirteenth order key
    // yields 12. Unknown spellings, including a different case, yield nullopt.
    EXPECT_EQ(inbound_order_field("table_token"), 12u);
    EXPECT_EQ(inbound_order_field("TableToken"), std::nullopt);
    EXPECT_EQ(inbound_item_field("selected_modifiers"), 3u);
    EXPECT_EQ(pair_response_field("expires_in"), 4u);
    EXPECT_EQ(catalog_response_field("skipped"), 4u);
    EXPECT_EQ(skipped_item_field("field"), 3u);
    ExternalOrderNoticeDto notice{
        "A-1", 5, "ON-1", std::nullopt, 0, "pickup", "2025-03-01T09:30:00+00:00"};
    // An absent customer name is written as null and a zero total as 0; neither key is dropped.
    EXPECT_EQ(
        serialize_order_notice(notice),
        R"({"externalOrderId":"A-1","localOrderId":5,"orderNumber":"ON-1","customerName":null,)"
        R"("totalCents":0,"orderType":"pickup","receivedAt":"2025-03-01T09:30:00+00:00"})");
}

}  // namespace
