// The loopback fake platform as a program of its own, for the browser journeys: prints
// "Fake platform on BASE_URL/" once listening, then takes one command a line on standard input:
//   order JSON   queue an order record
//   code TEXT    accept one recovery code
//   log          print each request seen so far, one JSON line each, then "end"
// It ends when standard input does.

#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_platform.hpp"

int main() {
    test_support::FakePlatform fake;
    std::cout << "Fake platform on " << fake.base_url() << "/" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.starts_with("order ")) {
            fake.queue_order(line.substr(6));
        } else if (line.starts_with("code ")) {
            fake.add_recovery_code(line.substr(5));
        } else if (line == "log") {
            for (const auto& r : fake.requests())
                std::cout << nlohmann::json{{"method", r.method},
                                            {"target", r.target},
                                            {"body", r.body}}
                                 .dump()
                          << "\n";
            std::cout << "end" << std::endl;
        }
    }
    return 0;
}
