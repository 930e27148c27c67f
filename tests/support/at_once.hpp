#pragma once
// One call made twice at the same moment, each on a connection of its own to the file, as two
// desks would send it: for the tests of what a second submission of the same request meets.

#include <barrier>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>

#include "infrastructure/persistence/connection.hpp"

namespace test_support {

template <class Answer>
struct TwoAnswers {
    Answer answers[2];
    std::string failures[2];  // what each call threw, empty where it answered
};

// Both connections are open before either call starts.
template <class Call>
auto twice_at_once(const std::filesystem::path& path, Call call) {
    TwoAnswers<std::invoke_result_t<Call&, db::Connection&>> out;
    std::barrier start(2);
    auto submit = [&](int i) {
        try {
            auto own = connection::open_connection(path);
            start.arrive_and_wait();
            out.answers[i] = call(*own);
        } catch (const std::exception& e) {
            out.failures[i] = e.what();
        }
    };
    std::thread a(submit, 0), b(submit, 1);
    a.join();
    b.join();
    return out;
}

}  // namespace test_support
