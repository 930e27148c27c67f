/*
 * Turns the router's callback answers into futures, so that a test can wait for a command's result
 * or hold several calls open at once. Every path hands the router a callback that fulfils a
 * promise, and wait() takes the result from the matching future with a time limit.
 */
#include "support/router_harness.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "infrastructure/persistence/connection.hpp"

namespace test_support {

// The router is given the address of app_slot, so a test can fill the slot after construction.
FileRouter::FileRouter(const std::filesystem::path& file, std::vector<app::CommandRow> rows,
                       std::size_t task_threads)
    : state{app::DbHandle(connection::open_connection(file))},
      runtime(task_threads),
      router(std::move(rows), app::Shared{state, display, runtime, &app_slot}) {}

platform::InvokeResult FileRouter::call(std::string_view name, nlohmann::json args) {
    auto future = start(name, std::move(args));
    return wait(future);
}

std::future<platform::InvokeResult> FileRouter::start(std::string_view name, nlohmann::json args) {
    // Shared because start() returns before the answer may have come: the callback keeps the
    // promise alive until then.
    auto answer = std::make_shared<std::promise<platform::InvokeResult>>();
    auto future = answer->get_future();
    router.invoke(std::string(name), std::move(args),
                  [answer](platform::InvokeResult r) { answer->set_value(std::move(r)); });
    return future;
}

platform::InvokeResult FileRouter::call_text(std::string_view name, std::string_view args_text) {
    std::promise<platform::InvokeResult> answer;
    auto future = answer.get_future();
    router.invoke_text(std::string(name), args_text,
                       [&answer](platform::InvokeResult r) { answer.set_value(std::move(r)); });
    return wait(future);
}

platform::InvokeResult FileRouter::wait(std::future<platform::InvokeResult>& future) {
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A non-fatal failure, since the fatal macros return void and this function must return a
        // result; the case goes on with the placeholder.
        ADD_FAILURE() << "the call was not answered";
        return {true, "<no answer>"};
    }
    // get() empties the future, so each one can be waited on successfully only once.
    return future.get();
}

}  // namespace test_support
