#pragma once
// The loopback HTTP bridge: the same command router, events and embedded front end as the
// desktop window, served on 127.0.0.1 for a browser or a test.
//
//   POST /invoke/{command}   header X-Bridge-Key, body the JSON arguments
//                            200 the command's reply; 400 text/plain the refusal text
//   GET  /events?key=KEY     server-sent events, "event: NAME" and "data: JSON"
//   GET  anything else       the embedded front end, as the window answers it
//
// Every request must name the bridge itself as Host ("127.0.0.1:PORT" or "localhost:PORT") and,
// when it carries an Origin, come from the bridge's own origin (403 otherwise): a web page
// elsewhere, or a DNS name rebound to the loopback address, cannot reach the commands. Commands
// and events also need the key (401 otherwise); a page may be fetched without it, since the
// browser loads the page's script and styles without the query. A Host or Origin given twice
// is refused the same way: which of the two a proxy or a browser would believe is anyone's guess.
//
// A connection holds a thread only while one of its requests is being answered, and an event
// stream for its whole life: waiting for a request head, or idle between requests, costs none.
// So open streams are bounded (503 beyond kMaxEventStreams), and the answering threads are that
// many and more: a command never waits behind streams, idle clients or slow ones.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "infrastructure/platform/app_handle.hpp"
#include "infrastructure/platform/context.hpp"
#include "infrastructure/platform/invoke.hpp"

namespace bridge {

// Event streams open at once; one more is answered 503 "Too many event streams".
inline constexpr std::size_t kMaxEventStreams = 64;

struct Options {
    int port = 0;     // 0: any free port
    std::string key;  // empty: choose_key()
    // A request head must arrive whole within `head_time` of the connection opening (on a
    // kept-alive connection: of its first byte); a kept-alive connection that sends nothing for
    // `idle_time` after an answer is closed.
    std::chrono::seconds head_time{10};
    std::chrono::seconds idle_time{5};
};

class Bridge final : public platform::AppHandle {
public:
    // `invoker` and `ctx` must outlive the bridge.
    Bridge(platform::Invoker& invoker, const context::AppContext& ctx, Options options = {});
    ~Bridge() override;
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Binds 127.0.0.1 and answers on threads of its own from then on. Throws
    // std::runtime_error when the address cannot be bound.
    void start();
    // Closes the listening socket and every event stream and waits for the answering threads.
    void stop();
    // Blocks until stop() has been called (from another thread).
    void wait();

    int port() const;
    const std::string& key() const;
    // Connections held with part of a request head, slow clients still sending it.
    std::size_t partial_heads() const;
    // "http://127.0.0.1:PORT/?key=KEY"
    std::string address() const;

    // To every open event stream.
    void emit(const std::string& name, const nlohmann::json& payload) override;
    void emit_text(const std::string& name, const std::string& payload_json) override;
    // The bridge has no windows.
    void set_window_title(const std::string& label, const std::string& title) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// TALVIK_BRIDGE_KEY when it is set and not empty, else 32 random bytes in lower-case hex.
std::string choose_key();

struct CommandLine {
    bool serve = false;
    int port = 0;
};

// The program's arguments (argv[0] is skipped): none for the window, or `--serve [--port N]`
// with N from 0 to 65535. Throws std::invalid_argument naming what is wrong.
CommandLine parse_command_line(int argc, const char* const* argv);

// `talvik --serve`: starts the bridge on `port`, runs `setup` with it, writes
// "Serving on http://127.0.0.1:PORT/?key=KEY" as one line to standard output, flushes, and
// answers until the process ends. Throws std::runtime_error when it cannot listen.
int serve(platform::Invoker& invoker, const context::AppContext& ctx, int port,
          const std::function<void(platform::AppHandle&)>& setup);

}  // namespace bridge
