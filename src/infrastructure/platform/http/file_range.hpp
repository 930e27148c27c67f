#pragma once
// A request whose body is one byte range of a file, for uploads larger than memory: the
// range is read into a buffer the caller keeps from one range to the next, so a whole upload
// holds one range at a time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "infrastructure/platform/http/client.hpp"

namespace http {

struct FileRange {
    std::filesystem::path file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // 0 sends an empty body
};

// `request` with the range as its body (its own body is ignored). A range that cannot be read
// whole is a Failure of kind `reading` with the system's words; nothing is sent then.
std::expected<Response, Failure> send_file_range(Request request, const FileRange& range,
                                                 std::string& buffer);

}  // namespace http
