#pragma once
// What the window shell and the loopback bridge need of the command router: one entry point
// for a named call from the page, answered asynchronously, and the events sent to the page.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/strict_json.hpp"

namespace platform {

struct InvokeResult {
    // false: `body` is the command's reply (the envelope as JSON text).
    // true: the call was refused before any envelope (unknown command, invalid args, worker
    // failure) and `body` is the refusal text.
    bool rejected = false;
    std::string body;
};

using InvokeCallback = std::function<void(InvokeResult)>;

// Receives every named call. `args` is the JSON value the page sent (an object, or an array
// where a command allows it). `done` is called exactly once, on any thread.
class Invoker {
public:
    virtual ~Invoker() = default;
    virtual void invoke(const std::string& command, nlohmann::json args, InvokeCallback done) = 0;

    // The same call with the argument text exactly as the page sent it (a request body, a
    // script message). The router parses it strictly, so that a key given twice refuses the
    // argument that holds it; this default reads it with the same strict reader but keeps a
    // repeated key's last value.
    virtual void invoke_text(const std::string& command, std::string_view args_text,
                             InvokeCallback done) {
        nlohmann::json args = nlohmann::json::object();
        if (args_text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
            auto document = strict_json::parse(args_text);
            if (!document) {
                done(InvokeResult{
                    true, "invalid args for command `" + command + "`: " + document.error()});
                return;
            }
            args = std::move(document->value);
        }
        invoke(command, std::move(args), std::move(done));
    }

    // The same call from a thread that waits for its answer anyway and may block meanwhile
    // (the bridge's answer threads): the call may start on that thread instead of waking
    // another one to start it. This default starts it as invoke_text does.
    virtual void invoke_text_from_waiting_thread(const std::string& command,
                                                 std::string_view args_text, InvokeCallback done) {
        invoke_text(command, args_text, std::move(done));
    }
};

// Events to every page ("inbound-order-received" …). Window and bridge each subscribe.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(const std::string& name, const nlohmann::json& payload) = 0;
    // A payload already written as compact JSON text, delivered as written, its key order
    // kept. Where a sink has no text form it is read back.
    virtual void emit_text(const std::string& name, const std::string& payload_json) {
        emit(name, nlohmann::json::parse(payload_json));
    }
};

}  // namespace platform
