#pragma once
// The one libcurl client of the program, for every peer it speaks HTTP to (the ordering
// platform, Google Drive): one synchronous request with a total time-out, no redirects
// followed, proxies taken from every spelling of the proxy variables, the answer's status,
// body and headers. Callers decide what a status means.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";  // GET, POST, PUT, DELETE
    std::string url;
    Headers headers{};  // sent as given, after curl's own Accept and Expect are removed
    // A token sent as "Authorization: Bearer {}", marked sensitive: its line is built in
    // memory that is wiped afterwards, never kept in `headers`.
    std::string_view bearer{};
    // POST and PUT send it (an empty one included); GET and DELETE send none.
    std::string_view body{};
    long timeout_seconds = 30;  // connecting to the end of the answer
    // The answer carries a secret: its body grows into room that leaves no copy behind (the
    // caller wipes the body when done with it).
    bool secret_answer = false;
    std::size_t max_body = 16 * 1024 * 1024;
};

struct Response {
    long status = 0;
    std::string body;
    bool overflow = false;  // the body grew past max_body and was cut off
    Headers headers;        // names in lower case, in the order received

    // The first header of that (lower-case) name.
    std::optional<std::string> header(std::string_view name) const;
};

struct Failure {
    enum class Kind { builder, sending, timeout, reading };  // reading: a body's file (file_range)
    Kind kind = Kind::sending;
    std::string reason;  // curl's words, never the request's contents
};

// One request on a connection of its own.
std::expected<Response, Failure> send(const Request& request);

// Requests that reuse their connections to a peer: a pull and its acknowledgements go over one
// connection instead of one each. Safe to use from several threads at once; each request
// in flight has a handle of its own.
class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::expected<Response, Failure> send(const Request& request);

private:
    static constexpr std::size_t kIdleHandles = 4;
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

// The words of a failure for an answer whose body does not read as the peer's JSON.
inline constexpr std::string_view kUndecodable = "error decoding response body";

// The address without its query and fragment, for texts that may be shown or logged: a query
// can carry a credential (an upload session, a code).
std::string without_query(std::string_view url);

}  // namespace http
