/*
 * Fills the caller's buffer from the file first and sends the request only once the whole range is
 * there, so a read error cannot leave a half-sent body.
 */
#include "infrastructure/platform/http/file_range.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace http {

namespace {

// Bytes [offset, offset + length) of the file, or the system's words for why not.
std::expected<void, std::string> read_range(const FileRange& range, std::string& buffer) {
    // Resizing comes before the empty check, so a zero length also drops the previous range's
    // bytes.
    buffer.resize(static_cast<std::size_t>(range.length));
    if (range.length == 0) return {};
    const int fd = ::open(range.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::system_category().message(errno));
    std::size_t done = 0;
    std::string failure;
    while (done < buffer.size()) {
        // pread may return less than asked: for offset 100 and length 50, a first read of 20
        // leaves 30 to fetch from 120.
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(range.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = std::system_category().message(errno);
            break;
        }
        // Without this end-of-file check the loop would never finish.
        if (n == 0) {
            failure = "the file ended before the range";
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!failure.empty()) return std::unexpected(std::move(failure));
    return {};
}

}  // namespace

std::expected<Response, Failure> send_file_range(Request request, const FileRange& range,
                                                 std::string& buffer) {
    if (auto read = read_range(range, buffer); !read)
        return std::unexpected(Failure{Failure::Kind::reading, std::move(read.error())});
    // The body is only a view, so the buffer must stay unchanged until send returns.
    request.body = buffer;
    return send(request);
}

}  // namespace http
