// The loopback fake Google as a program of its own, for the browser journeys.
//
// Run it, read its first line, "Fake Google on BASE" (BASE is http://127.0.0.1:PORT), and
// start the application with these settings pointing at it:
//   TALVIK_GDRIVE_CLIENT_ID=client-1  TALVIK_GDRIVE_CLIENT_SECRET=secret-1
//   TALVIK_GDRIVE_AUTH_URL=BASE/auth  TALVIK_GDRIVE_OAUTH_BASE=BASE  TALVIK_GDRIVE_API_BASE=BASE
// and tests/e2e/bin first on PATH, whose xdg-open plays the browser: it follows the fake's
// authorization redirect back to the application (see that script). The link keeps its token
// in the Secret Service, so the application needs one on its session bus, e.g.
//   dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets;
//                               talvik --serve --port 0'
//
// Then it takes one command a line on standard input, each answered by lines ending in "end":
//   log                    each request so far as one JSON line {route, method, path, query}
//   violations             each request the fake refused, one a line
//   files                  each folder as one JSON line {folder, files: names newest first}
//   seed N                 adds N older items to the newest folder
//   script ROUTE STATUS [BODY]   the route's next answer (routes: support/fake_google.hpp)
//   pass ROUTE             the route's next answer is the fake's own (a place in the script)
//   keep BYTES             the next chunk leaves its session holding only its first BYTES,
//                          and the fake answers with that state (a Range that goes back)
//   deny ERROR             the next sign-in comes back with ?error=ERROR
// It ends when standard input does.

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/fake_google.hpp"

int main() {
    test_support::FakeGoogle fake;
    std::cout << "Fake Google on " << fake.base_url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "log") {
            for (const auto& r : fake.requests()) {
                nlohmann::json query = nlohmann::json::array();
                for (const auto& [k, v] : r.query) query.push_back({k, v});
                std::cout << nlohmann::json{{"route", r.route},
                                            {"method", r.method},
                                            {"path", r.path},
                                            {"query", query}}
                                 .dump()
                          << "\n";
            }
        } else if (command == "violations") {
            for (const auto& v : fake.violations()) std::cout << v << "\n";
        } else if (command == "files") {
            for (const auto& f : fake.folders())
                std::cout << nlohmann::json{{"folder", f}, {"files", fake.files_in(f)}}.dump()
                          << "\n";
        } else if (command == "seed") {
            int n = 0;
            in >> n;
            const auto folders = fake.folders();
            if (!folders.empty()) {
                std::vector<std::string> names;
                for (int i = 0; i < n; ++i) names.push_back(fmt::format("seed-{}.db", i + 1));
                fake.seed(folders.back(), names);
            }
        } else if (command == "script") {
            std::string route;
            int status = 200;
            in >> route >> status;
            std::string body;
            std::getline(in >> std::ws, body);
            fake.script(route, {status, body.empty() ? "{}" : body});
        } else if (command == "pass") {
            std::string route;
            in >> route;
            fake.script(route, {.own = true});
        } else if (command == "keep") {
            std::uint64_t bytes = 0;
            in >> bytes;
            fake.script("upload_put", {.holds = bytes, .own = true});
        } else if (command == "deny") {
            std::string error;
            in >> error;
            fake.deny_next(error);
        }
        std::cout << "end" << std::endl;
    }
    return 0;
}
