// The loopback fake platform as a program of its own, for the browser journeys: prints
// "Fake platform on BASE_URL/" once listening, then takes one command a line on standard input:
//   order JSON                    queue an order record
//   code TEXT                     accept one recovery code
//   refuse KIND ID REASON         catalog pushes skip that item from now on (KIND "product" or
//                                 "category"), e.g. "refuse product 7 no image"
//   forget refusals               catalog pushes take everything again
//   script ENDPOINT STATUS BODY   the next request to ENDPOINT gets this answer instead of the
//                                 default, e.g. "script tables 500 {"error":"down"}" fails the
//                                 next tables upload, "script owner-account 409
//                                 {"error":"EMAIL_TAKEN"}" refuses the next owner account
//                                 (endpoints: pair, refresh, heartbeat, orders, ack, reject,
//                                 events, catalog, tables, reports, owner-data/reset,
//                                 owner-details, owner-account)
//   log                           print each request seen so far, one JSON line each, then "end"
//   violations                    print each breach of the protocol seen so far (a wrong method,
//                                 path, token or body), one JSON string a line, then "end"
// Only log and violations answer; lines are applied in order, so a test that must know a command
// took effect before it acts sends "log" after it and waits for "end". It ends when standard input
// does.

#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_platform.hpp"

int main() {
    test_support::FakePlatform fake;
    std::cout << "Fake platform on " << fake.base_url() << "/" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (command == "order") {
            fake.queue_order(rest);
        } else if (command == "code") {
            fake.add_recovery_code(rest);
        } else if (command == "refuse") {
            std::istringstream item(rest);
            std::string kind;
            std::int64_t id = 0;
            std::string reason;
            item >> kind >> id;
            std::getline(item >> std::ws, reason);
            fake.refuse_catalog_item(kind, id, reason);
        } else if (command == "forget") {
            fake.forget_refusals();
        } else if (command == "script") {
            std::istringstream answer(rest);
            std::string endpoint;
            int status = 200;
            std::string body;
            answer >> endpoint >> status;
            std::getline(answer >> std::ws, body);
            fake.script(endpoint, {status, body.empty() ? "{}" : body});
        } else if (command == "log") {
            for (const auto& r : fake.requests())
                std::cout << nlohmann::json{{"method", r.method},
                                            {"target", r.target},
                                            {"body", r.body}}
                                 .dump()
                          << "\n";
            std::cout << "end" << std::endl;
        } else if (command == "violations") {
            for (const auto& v : fake.violations()) std::cout << nlohmann::json(v).dump() << "\n";
            std::cout << "end" << std::endl;
        }
    }
    return 0;
}
